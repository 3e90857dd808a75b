// Speed of the template search on a wheel-like profile: findTemplate with a 5-line
// template against a reference made of the segment extraction alone plus a plain
// recursive enumeration over the same segments with the same constraint objects.

#include "templates/TSCEndPointDistance.h"
#include "templates/TSCEndPointShiftInDirection.h"
#include "templates/TSCInclinationAngle.h"
#include "templates/TSCLength.h"
#include "templates/TSCRotationAngle.h"
#include "templates/TSFindTemplate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

// Number of samples along the outline; every benchmark searches this one profile.
constexpr int kPoints = 3000;
// Sentinel handed to the constraints below in place of a bound the template leaves open.
constexpr double kUnset = -1e100;

// A tread-and-flange outline (mm) walked by arc length: flange back, rounded flange
// tip, flange face, root, a 1:40 tread and a chamfer; Gaussian noise of 0.02 mm.
KVProfile wheelProfile()
{
    std::vector<std::pair<double, double>> outline;
    // Appends n points evenly spaced from the outline's current last point to (x, y), without
    // repeating the start point; outline must hold a point before the first call.
    auto lineTo = [&](double x, double y, int n) {
        const auto from = outline.back();
        for (int i = 1; i <= n; ++i)
            outline.emplace_back(from.first + (x - from.first) * i / n, from.second + (y - from.second) * i / n);
    };
    outline.emplace_back(-40, 0);
    lineTo(-38, 24, 40);
    for (int i = 1; i <= 60; ++i) { // flange tip: half circle of radius 8 about (-30, 24)
        // a falls from pi to 0, so the tip runs from (-38, 24) over (-30, 32) to (-22, 24), where
        // the next line starts.
        const double a = M_PI - M_PI * i / 60;
        outline.emplace_back(-30 + 8 * std::cos(a), 24 + 8 * std::sin(a));
    }
    lineTo(-15, 6, 40);
    for (int i = 1; i <= 30; ++i) { // root: quarter circle of radius 8 about (-7, 6)
        // a falls from pi to pi / 2 with y flipped, so the arc runs from (-15, 6) down to (-7,
        // -2).
        const double a = M_PI - M_PI / 2 * i / 30;
        outline.emplace_back(-7 + 8 * std::cos(a), 6 - 8 * std::sin(a));
    }
    // 67 is the x run from the root's end at -7 to 60.
    lineTo(60, -2 + 1.0 - 67.0 / 40, 80);
    lineTo(66, -7, 10);

    // Resample evenly by arc length.
    std::vector<double> length(1, 0.0);
    // length[i] is the arc length from the first outline point to point i, so length.back() is the
    // length of the whole outline.
    for (size_t i = 1; i < outline.size(); ++i)
        length.push_back(length.back() + std::hypot(outline[i].first - outline[i - 1].first,
                                                    outline[i].second - outline[i - 1].second));
    // A fixed seed gives the same noisy profile, and so the same segments and matches, on every
    // run.
    std::mt19937 rng(20261214);
    std::normal_distribution<double> noise(0.0, 0.02);
    KVProfile p;
    size_t k = 1;
    for (int i = 0; i < kPoints; ++i) {
        // s runs from 0 to the full length in kPoints - 1 equal steps, so the first and last
        // samples are the outline's ends.
        const double s = length.back() * i / (kPoints - 1);
        // k only moves forward, because s only grows, so the walk stays linear; it stops at the
        // first point whose arc length reaches s.
        while (k + 1 < length.size() && length[k] < s)
            ++k;
        // t is the fraction of the piece from point k - 1 to point k that s has covered, and it
        // interpolates both x and y.
        const double t = (s - length[k - 1]) / (length[k] - length[k - 1]);
        const double x = outline[k - 1].first + t * (outline[k].first - outline[k - 1].first);
        const double y = outline[k - 1].second + t * (outline[k].second - outline[k - 1].second);
        // Noise is drawn separately for x and y, x first.
        p += KVPointXY(float(x + noise(rng)), float(y + noise(rng)));
    }
    return p;
}

TSFindTemplateParams searchParams()
{
    // One set of search settings serves the fixture and every benchmark, so all of them work on
    // the same segments.
    TSFindTemplateParams params;
    params.contourGap = 1.0;
    params.lineMaxDeviation = 0.05;
    params.refitPasses = 1;
    params.minLineLength = 0.2;
    params.bothDirections = true;
    params.cornerSplitFactor = 1e300;
    return params;
}

// Five chained lines: a long, nearly level first line, each next line starting near
// the end of the one before and turning little, the last one ahead of the first.
TSTemplate chainTemplate()
{
    // Five template lines, numbered 0 to 4 in the constraints.
    TSTemplate t(5);
    t.addConstraint(new TSCLength(0, 1.0, kUnset));
    t.addConstraint(new TSCInclinationAngle(0, -0.3, 0.3));
    for (int k = 1; k < 5; ++k) {
        t.addConstraint(new TSCEndPointDistance(k - 1, k, kUnset, 2.0));
        t.addConstraint(new TSCRotationAngle(k - 1, k, kUnset, 0.8, TSCRotationAngle::Any));
    }
    t.addConstraint(new TSCEndPointShiftInDirection(0, 4, 0.0, kUnset, 0.0, true));
    return t;
}

// The plain enumeration: every ordered choice of distinct directed segments, each
// line's constraints called once its segment is placed.
struct Reference
{
    std::vector<LinePP> segments;
    std::vector<std::vector<TSConstraint*>> constraints;
    // choice[level] holds an entry e: segment e / 2 in the direction given by e % 2, so entry 7 is
    // segment 3 in its second direction.
    std::vector<int> choice;
    // One flag per segment, not per entry, so a segment cannot appear twice, not even in opposite
    // directions.
    std::vector<char> used;
    QList<TSLinesIndecies> matches;
    // Counts every placement tried, passing or not; the fixture keeps the count for the checks
    // counters.
    long long checks = 0;

    void run(TSTemplate& t, const QList<LinePP>& found)
    {
        segments.assign(found.begin(), found.end());
        const int lines = t.getTemplateLinesNumber();
        // The constraint lists are copied out of the template once per run, so the recursion reads
        // plain vectors.
        constraints.assign(size_t(lines), {});
        for (int k = 0; k < lines; ++k)
            constraints[size_t(k)].assign(t._getConstraintsForLine(k)->begin(), t._getConstraintsForLine(k)->end());
        choice.assign(size_t(lines), -1);
        used.assign(segments.size(), 0);
        matches.clear();
        checks = 0;
        // Matches come out ordered by the entry at level 0, then at level 1, and so on, because
        // each level tries entries in ascending order.
        descend(0);
    }

    void descend(int level)
    {
        const int entries = 2 * int(segments.size());
        for (int e = 0; e < entries; ++e) {
            if (used[size_t(e / 2)])
                continue;
            choice[size_t(level)] = e;
            ++checks;
            bool pass = true;
            for (TSConstraint* c : constraints[size_t(level)]) {
                // Only the constraints attached to this level's line are checked, with choice
                // filled up to this level; the first failure ends the check.
                if (!c->check(segments.data(), choice.data())) {
                    pass = false;
                    break;
                }
            }
            if (!pass)
                continue;
            // A full chain is recorded in matches and the loop goes on, so every match is found,
            // not just the first.
            if (level + 1 == int(choice.size())) {
                matches.append(TSLinesIndecies(choice.data(), int(choice.size())));
                continue;
            }
            // The flag is set only for the subtree below and cleared afterwards, so sibling
            // entries at this level may use the segment again.
            used[size_t(e / 2)] = 1;
            descend(level + 1);
            used[size_t(e / 2)] = 0;
        }
    }
};

bool sameMatches(const QList<TSLinesIndecies>& a, const QList<TSLinesIndecies>& b)
{
    // Matches are compared position by position, so findTemplate must report them in the same
    // order as the enumeration.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].getNumOfLines() != b[i].getNumOfLines())
            return false;
        for (int k = 0; k < a[i].getNumOfLines(); ++k) {
            int sa = 0, sb = 0;
            bool ra = false, rb = false;
            a[i].getLineIndex(k, sa);
            b[i].getLineIndex(k, sb);
            a[i].getLineOrientation(k, ra);
            b[i].getLineOrientation(k, rb);
            // Both the segment index and its orientation must agree for every line.
            if (sa != sb || ra != rb)
                return false;
        }
    }
    return true;
}

struct Fixture
{
    KVProfile profile = wheelProfile();
    TSFindTemplateParams params = searchParams();
    TSTemplate tmpl = chainTemplate();
    int segmentCount = 0;
    int matchCount = 0;
    long long checks = 0;

    Fixture()
    {
        QList<LinePP> segments;
        QList<TSLinesIndecies> matches;
        // Runs once, when the fixture is first built, outside any timing.
        findTemplate(profile, &tmpl, params, segments, matches);
        Reference ref;
        ref.run(tmpl, segments);
        if (!sameMatches(matches, ref.matches)) {
            std::fprintf(stderr, "findTemplate and the reference enumeration disagree\n");
            // Aborting keeps every benchmark from timing a search whose results differ from the
            // reference.
            std::abort();
        }
        segmentCount = segments.size();
        matchCount = matches.size();
        checks = ref.checks;
        // A segment count outside 200-400 only prints a note; the benchmarks still run.
        if (segmentCount < 200 || segmentCount > 400)
            std::fprintf(stderr, "note: %d segments, outside 200-400\n", segmentCount);
    }
};

Fixture& fixture()
{
    // Built on first use, by whichever benchmark runs first.
    static Fixture f;
    return f;
}

void addCounters(benchmark::State& state, bool withChecks)
{
    Fixture& f = fixture();
    state.counters["segments"] = f.segmentCount;
    state.counters["matches"] = f.matchCount;
    if (withChecks) {
        state.counters["checks"] = double(f.checks);
        // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
        // elapsed time, giving checks per second for this benchmark.
        state.counters["checks_per_s"] = benchmark::Counter(double(f.checks), benchmark::Counter::kIsIterationInvariantRate);
    }
}

void BM_FindTemplate(benchmark::State& state)
{
    Fixture& f = fixture();
    // The output lists are reused across iterations and handed to findTemplate on each run.
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    for (auto _ : state) {
        findTemplate(f.profile, &f.tmpl, f.params, segments, matches);
        benchmark::DoNotOptimize(matches.size());
    }
    addCounters(state, true);
}
BENCHMARK(BM_FindTemplate)->Unit(benchmark::kMillisecond);

// The reference: extraction by findTemplate without a template, then the recursion.
void BM_ExtractionPlusRecursion(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<LinePP> segments;
    QList<TSLinesIndecies> none;
    Reference ref;
    for (auto _ : state) {
        // Without a template, findTemplate only extracts the segments, and the recursion then
        // searches them.
        findTemplate(f.profile, nullptr, f.params, segments, none);
        ref.run(f.tmpl, segments);
        benchmark::DoNotOptimize(ref.matches.size());
    }
    addCounters(state, true);
}
BENCHMARK(BM_ExtractionPlusRecursion)->Unit(benchmark::kMillisecond);

void BM_ExtractionOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<LinePP> segments;
    QList<TSLinesIndecies> none;
    for (auto _ : state) {
        findTemplate(f.profile, nullptr, f.params, segments, none);
        benchmark::DoNotOptimize(segments.size());
    }
    // No checks counters here, since this benchmark does no search.
    addCounters(state, false);
}
BENCHMARK(BM_ExtractionOnly)->Unit(benchmark::kMillisecond);

// The three workloads alternated round by round, keeping each one's fastest round:
// minimums stay comparable on a loaded machine, where means drift between benchmarks.
void BM_RatiosOfFastestRounds(benchmark::State& state)
{
    Fixture& f = fixture();
    QList<LinePP> segments;
    QList<TSLinesIndecies> matches;
    QList<TSLinesIndecies> none;
    Reference ref;
    using Clock = std::chrono::steady_clock;
    // Converts a clock duration to milliseconds as a double.
    auto millis = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // Each minimum starts far above any real time, so the first round sets it.
    double find = 1e30, reference = 1e30, extraction = 1e30;
    for (auto _ : state) {
        // With Iterations(5) below, this makes 100 rounds, each timing all three workloads back to
        // back, so all three see the same machine load.
        for (int round = 0; round < 20; ++round) {
            auto t0 = Clock::now();
            findTemplate(f.profile, &f.tmpl, f.params, segments, matches);
            auto t1 = Clock::now();
            // The reference span from t1 to t2 includes extraction, as findTemplate's span does.
            findTemplate(f.profile, nullptr, f.params, segments, none);
            ref.run(f.tmpl, segments);
            auto t2 = Clock::now();
            findTemplate(f.profile, nullptr, f.params, segments, none);
            auto t3 = Clock::now();
            find = std::min(find, millis(t1 - t0));
            reference = std::min(reference, millis(t2 - t1));
            extraction = std::min(extraction, millis(t3 - t2));
            benchmark::DoNotOptimize(matches.size());
            benchmark::DoNotOptimize(ref.matches.size());
        }
    }
    state.counters["find_ms"] = find;
    state.counters["reference_ms"] = reference;
    state.counters["extraction_ms"] = extraction;
    state.counters["find_over_reference"] = find / reference;
    // The search's share of findTemplate measured against extraction: find 12 ms and extraction 8
    // ms give (12 - 8) / 8 = 0.5.
    state.counters["search_over_extraction"] = (find - extraction) / extraction;
    // The reference's checks divided by findTemplate's time beyond extraction: 1,000,000 checks in
    // 4 ms give 250,000,000 per second.
    state.counters["checks_per_s_search"] = double(f.checks) / ((find - extraction) / 1000.0);
}
BENCHMARK(BM_RatiosOfFastestRounds)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
