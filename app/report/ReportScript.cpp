#include "report/ReportScript.h"

#include "report/ReportLog.h"
#include "report/ReportScriptProcess.h"
#include "report/ReportText.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Where a character of an expression stands, as the engine reads it.
enum class Context {
    Code,
    SingleQuoted,
    DoubleQuoted,
    Template,     // the text of a template literal, outside its ${ }
    RegExp,
    LineComment,
    BlockComment,
};

// What the code read so far lets come next, as far as "/" and "{" are concerned.
enum class Expect {
    Statement,  // a statement may begin: "/" starts a regular expression, "{" a block
    Expression, // an operand must come: "/" starts a regular expression, "{" an object literal
    Operator,   // an operand ended: "/" divides, and "{" opens a block (after "if (...)", a class name)
    Property,   // after ".": the next word names a property, whatever word it is
};

// What a "{" opened, which says what its "}" ends.
enum class Brace { Block, Object, Substitution };

// How far the code has come towards an aggregate's call: SUM or SUM(, with only blanks and
// comments between.
enum class Aggregate { None, Name, Open };

// An answer as literal text: every character that is no ASCII letter or digit is written as
// \uXXXX, which stands for that character in strings, template literals and regular
// expressions alike and closes none of them. Should it ever land in code, it is a syntax
// error or at most a name.
bool isPlainCharacter(ushort u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// How long literalText(text) is, without writing it.
qint64 literalLength(const QString& text)
{
    qint64 length = 0;
    for (const QChar c : text)
        length += isPlainCharacter(c.unicode()) ? 1 : 6;
    return length;
}

// length is literalLength(text), where the caller knows it already.
void appendLiteralText(QString* script, const QString& text, qint64 length = -1)
{
    static const char digits[] = "0123456789abcdef";
    const int at = script->size();
    script->resize(at + int(length < 0 ? literalLength(text) : length));
    QChar* out = script->data() + at;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (isPlainCharacter(u)) {
            *out++ = c;
        } else {
            *out++ = QLatin1Char('\\');
            *out++ = QLatin1Char('u');
            for (int shift = 12; shift >= 0; shift -= 4)
                *out++ = QLatin1Char(digits[(u >> shift) & 0xf]);
        }
    }
}

QString literalText(const QString& text)
{
    QString literal;
    appendLiteralText(&literal, text);
    return literal;
}

QString stringLiteral(const QString& text)
{
    return QLatin1Char('"') + literalText(text) + QLatin1Char('"');
}

// An answer as a value in code: a number where it reads as one, else a string. Nothing is
// written when it would take more than room characters; *length says how many it needs.
std::optional<QString> scriptValue(const QString& answer, qint64 room, qint64* length)
{
    double number = 0.0;
    if (!parseReportNumber(answer, &number)) {
        *length = literalLength(answer) + 2;
        if (*length > room)
            return std::nullopt;
        QString literal(QLatin1Char('"'));
        appendLiteralText(&literal, answer, *length - 2);
        return literal + QLatin1Char('"');
    }
    QString digits = QString::number(number, 'g', 17);
    // "2 - -3" must not become "2--3".
    if (number < 0.0)
        digits = QLatin1Char('(') + digits + QLatin1Char(')');
    *length = digits.size();
    return *length > room ? std::nullopt : std::optional<QString>(digits);
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// True when only blanks and comments stand between from and a ")". Whatever it passes over
// follows one placeholder only, so the whole expression is looked at no more than twice.
bool closesCall(const QString& expression, int from)
{
    const int size = expression.size();
    int i = from;
    while (i < size) {
        const QChar c = expression.at(i);
        const QChar next = i + 1 < size ? expression.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = expression.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            i += 2;
            while (i < size && !isLineEnd(expression.at(i)))
                ++i;
        } else {
            return c == QLatin1Char(')');
        }
    }
    return false;
}

// True when [..] ending at close is the whole argument of an aggregate: the code before it
// opened the call, and the call closes after it.
bool isAggregateArgument(Aggregate aggregate, const QString& expression, int close)
{
    return aggregate == Aggregate::Open && closesCall(expression, close + 1);
}

bool isAggregateName(const QStringRef& word)
{
    return word == QLatin1String("SUM") || word == QLatin1String("AVG") || word == QLatin1String("COUNT");
}

// The character at i, a pair of surrogates taken together; length is set to its UTF-16 units.
uint codePointAt(const QString& text, int i, int* length)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *length = 1;
    return c.unicode();
}

// What may stand in a name, in the whole of Unicode: letters and digits, and the marks,
// connectors and joiners that continue a name.
bool isWordCharacter(uint c)
{
    if (c == '$' || c == '_' || c == 0x200c || c == 0x200d || QChar::isLetterOrNumber(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// Where the name, keyword or rest of a number that goes on at i ends.
int wordEnd(const QString& text, int i)
{
    int length = 1;
    while (i < text.size() && isWordCharacter(codePointAt(text, i, &length)))
        i += length;
    return i;
}

bool isDigitAt(const QString& text, int i)
{
    return i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

// Where the number that begins at i (a digit, or a "." before one) ends, its point and
// exponent included: "1.", ".5", "1.5e+3", "0x1F". Letters that stick to it (a BigInt's n,
// or what the engine will refuse) belong to it too.
int numberEnd(const QString& text, int i)
{
    const int size = text.size();
    const bool radix = text.at(i) == QLatin1Char('0') && i + 1 < size
        && QLatin1String("xXoObB").contains(text.at(i + 1));
    if (!radix) {
        const auto skipDigits = [&text, &i, size]() {
            while (isDigitAt(text, i) || (i < size && text.at(i) == QLatin1Char('_')))
                ++i;
        };
        skipDigits();
        if (i < size && text.at(i) == QLatin1Char('.')) {
            ++i;
            skipDigits();
        }
        if (i < size && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
            int exponent = i + 1;
            if (exponent < size && (text.at(exponent) == QLatin1Char('+') || text.at(exponent) == QLatin1Char('-')))
                ++exponent;
            if (isDigitAt(text, exponent))
                i = exponent;
        }
    }
    return wordEnd(text, i);
}

bool isOneOf(const QStringRef& word, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&word](const char* w) { return word == QLatin1String(w); });
}

// After these words an expression begins, so a "/" starts a regular expression.
bool precedesExpression(const QStringRef& word)
{
    return isOneOf(word, {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case",
                          "yield", "await"});
}

// After these words a statement begins, and a "{" opens a block.
bool precedesStatement(const QStringRef& word)
{
    return isOneOf(word, {"else", "do", "try", "finally"});
}

} // namespace

ReportScript::ReportScript(RecordValue recordValue)
    : m_recordValue(std::move(recordValue))
{
    // The engine's process is found and started through the application object; without one
    // every script fails.
    if (QCoreApplication::instance())
        m_process = std::make_unique<ReportScriptProcess>();
    setMemoryLimit(DefaultMemoryBytes);
}

ReportScript::~ReportScript() = default;

void ReportScript::restart()
{
    finishAll();
    m_uses.clear();
    if (m_process)
        m_process->restart();
}

void ReportScript::setAggregateRange(int first, int last, int page)
{
    finishAll();
    m_first = first;
    m_last = last;
    m_page = page;
}

ReportScriptProcess::TotalsAnswer ReportScript::totalsOf(const QString& field, Clock::time_point scriptGiveUpAt,
                                                         Clock::time_point giveUpAt)
{
    using Answer = ReportScriptProcess::TotalsAnswer;
    Answer answer;
    // Page definitions answer for records of the same numbers differently.
    const QString key = QStringLiteral("%1:%2:%3:%4").arg(m_page).arg(m_first).arg(m_last).arg(field);
    const auto known = m_totals.constFind(key);
    if (known != m_totals.constEnd()) {
        answer.totals = *known;
        return answer;
    }
    // A name that is no field of the data has no pass worth the program's time: a script that
    // asks for the totals of ever new names pays for them itself.
    answer.programsWork = !m_isDataField || m_isDataField(field);
    const Clock::time_point stopAt = answer.programsWork ? giveUpAt : std::min(scriptGiveUpAt, giveUpAt);
    // Millions of records, or numbers of many digits, take the program seconds: it asks
    // whether to go on after every record. Millions of values would lose their last digits in
    // a plain running sum: the rounding of each addition is carried and added back at the end.
    // The same sum of the numbers scaled down by a power of two, which is exact, does not
    // overflow on the way: it gives the sum where the plain one overflowed in between, and the
    // average of finite numbers even where their sum is beyond any double.
    constexpr double Scale = 0x1p-32;
    Totals totals;
    double carried = 0.0;
    double scaledSum = 0.0;
    double scaledCarried = 0.0;
    const auto add = [](double* sum, double* carried, double number) {
        const double next = *sum + number;
        *carried += std::fabs(*sum) >= std::fabs(number) ? (*sum - next) + number : (number - next) + *sum;
        *sum = next;
    };
    for (int recNo = m_first; recNo <= m_last; ++recNo) {
        if (m_stillWorking && !m_stillWorking()) {
            answer.status = Answer::Status::Stopped;
            return answer;
        }
        if (Clock::now() >= stopAt) {
            answer.status = answer.programsWork ? Answer::Status::TooLongWithTotals : Answer::Status::TooLong;
            return answer;
        }
        const QString value = m_recordValue(recNo, field);
        if (!value.isEmpty())
            ++totals.filled;
        double number = 0.0;
        if (parseReportNumber(value, &number)) {
            add(&totals.sum, &carried, number);
            add(&scaledSum, &scaledCarried, number * Scale);
            ++totals.numbers;
        }
    }
    // The mean is taken from both parts of the sum in extended precision, so that it is not
    // rounded twice: numbers that are all the same average to themselves.
    const auto mean = [&totals](double sum, double carried) {
        return double((static_cast<long double>(sum) + carried) / totals.numbers);
    };
    if (std::isfinite(totals.sum)) {
        totals.average = totals.numbers > 0 ? mean(totals.sum, carried) : 0.0;
        totals.sum += carried;
    } else {
        totals.sum = (scaledSum + scaledCarried) / Scale;
        totals.average = totals.numbers > 0 ? mean(scaledSum, scaledCarried) / Scale : 0.0;
    }
    m_totals.insert(key, totals);
    answer.totals = totals;
    return answer;
}

QString ReportScript::substitute(const QString& expression, const Lookup& lookup)
{
    return *substitute(expression, lookup, StillWorking());
}

std::optional<QString> ReportScript::substitute(const QString& expression, const Lookup& lookup,
                                                const StillWorking& goOn)
{
    QString tooLong;
    return substitute(expression, lookup, goOn, std::numeric_limits<int>::max(), &tooLong);
}

// One pass over the expression, which keeps track of where each character stands as far as
// placeholders need to know: in code or in which literal, whether "/" divides there, and what
// each open brace opened.
std::optional<QString> ReportScript::substitute(const QString& expression, const Lookup& lookup,
                                                const StillWorking& goOn, int maxLength, QString* tooLong)
{
    tooLong->clear();
    // The longest answer written so far: where the text after it makes the script too long,
    // though the text alone would fit, it is the answer to name.
    QString longestName;
    qint64 longestLength = -1;
    qint64 answersLength = 0;
    const auto wrote = [&](const QString& name, qint64 length) {
        answersLength += length;
        if (length > longestLength) {
            longestName = name;
            longestLength = length;
        }
    };
    // Says which answer would not fit, before it is written.
    const auto refuse = [&](const QString& name, qint64 length) {
        *tooLong = QStringLiteral("the answer for [%1] (%2 characters in the script) would make the script longer "
                                  "than %3 characters")
                       .arg(reportQuote(name))
                       .arg(length)
                       .arg(maxLength);
        return std::nullopt;
    };

    // goOn reads a clock and asks further only every few milliseconds: asked this often, it
    // costs nothing next to the work in between.
    constexpr int PlaceholdersPerCheck = 256;
    constexpr int CharactersPerCheck = 1 << 16;

    QString script;
    script.reserve(expression.size());
    Context context = Context::Code;
    Expect expect = Expect::Statement;
    QVector<Brace> braces; // every "{" and "${" still open
    Aggregate aggregate = Aggregate::None;
    const int size = expression.size();
    // The first "]" after the "[" at hand, size when there is none: found once for all the
    // "[" before it, not searched for again from each of them.
    int close = -1;
    int placeholders = 0;
    int nextCheck = CharactersPerCheck;
    int i = 0;
    while (i < size) {
        if (i >= nextCheck) {
            if (goOn && !goOn())
                return std::nullopt;
            nextCheck = i + CharactersPerCheck;
        }
        const QChar c = expression.at(i);
        const QChar next = i + 1 < size ? expression.at(i + 1) : QChar();
        const bool literal = context != Context::Code && context != Context::LineComment
            && context != Context::BlockComment;
        // An escaped character in a literal is that character: "\[" is no placeholder.
        if (literal && c == QLatin1Char('\\') && i + 1 < size) {
            script += c;
            script += next;
            i += 2;
            continue;
        }
        if (c == QLatin1Char('[')) {
            if (close <= i) {
                close = expression.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    close = size;
            }
            if (close < size && close > i + 1) {
                if (++placeholders % PlaceholdersPerCheck == 0 && goOn && !goOn())
                    return std::nullopt;
                const QString name = expression.mid(i + 1, close - i - 1);
                const qint64 room = qint64(maxLength) - script.size();
                if (context == Context::Template) {
                    // A string in a substitution: tags and String.raw see the text itself,
                    // not the escapes that a string needs.
                    const QString answer = lookup(name);
                    const qint64 length = literalLength(answer) + 5;
                    if (length > room)
                        return refuse(name, length);
                    script += QLatin1String("${\"");
                    appendLiteralText(&script, answer, length - 5);
                    script += QLatin1String("\"}");
                    wrote(name, length);
                } else if (context != Context::Code) {
                    const QString answer = lookup(name);
                    // An empty answer must not close the pattern into "//".
                    const qint64 length = answer.isEmpty() && context == Context::RegExp ? 4 : literalLength(answer);
                    if (length > room)
                        return refuse(name, length);
                    if (answer.isEmpty() && context == Context::RegExp)
                        script += QLatin1String("(?:)");
                    else
                        appendLiteralText(&script, answer, length);
                    wrote(name, length);
                } else if (isAggregateArgument(aggregate, expression, close)) {
                    script += stringLiteral(name);
                    expect = Expect::Operator;
                    aggregate = Aggregate::None;
                } else {
                    qint64 length = 0;
                    const std::optional<QString> value = scriptValue(lookup(name), room, &length);
                    if (!value)
                        return refuse(name, length);
                    script += *value;
                    wrote(name, length);
                    expect = Expect::Operator;
                    aggregate = Aggregate::None;
                }
                i = close + 1;
                continue;
            }
        }

        switch (context) {
        case Context::Code: {
            if (c.isSpace())
                break;
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                context = Context::LineComment;
                break;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                context = Context::BlockComment;
                script += QLatin1String("/*");
                i += 2;
                continue;
            }
            // Blanks and comments keep an aggregate's call open; anything else ends it.
            const Aggregate before = aggregate;
            aggregate = Aggregate::None;
            int end = i;
            int length = 1;
            if (isDigitAt(expression, i) || (c == QLatin1Char('.') && isDigitAt(expression, i + 1))) {
                end = numberEnd(expression, i);
                expect = Expect::Operator;
            } else if (isWordCharacter(codePointAt(expression, i, &length))) {
                end = wordEnd(expression, i);
                const QStringRef word = expression.midRef(i, end - i);
                if (expect == Expect::Property) {
                    expect = Expect::Operator;
                } else if (precedesExpression(word)) {
                    expect = Expect::Expression;
                } else if (precedesStatement(word)) {
                    expect = Expect::Statement;
                } else {
                    expect = Expect::Operator;
                    if (isAggregateName(word))
                        aggregate = Aggregate::Name;
                }
            } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && next == c) {
                // After an operand "++" and "--" are postfix and end it too; else they are
                // prefix, and an operand follows.
                end = i + 2;
                if (expect != Expect::Operator)
                    expect = Expect::Expression;
            } else if (c == QLatin1Char('=') && next == QLatin1Char('>')) {
                // An arrow function's body: a "{" here opens a block.
                end = i + 2;
                expect = Expect::Statement;
            } else if (expression.midRef(i, 3) == QLatin1String("...")) {
                end = i + 3;
                expect = Expect::Expression;
            }
            if (end > i) {
                script += expression.midRef(i, end - i);
                i = end;
                continue;
            }
            switch (c.unicode()) {
            case '/':
                if (expect == Expect::Operator)
                    expect = Expect::Expression;
                else
                    context = Context::RegExp;
                break;
            case '\'':
                context = Context::SingleQuoted;
                break;
            case '"':
                context = Context::DoubleQuoted;
                break;
            case '`':
                context = Context::Template;
                break;
            case '.':
                expect = Expect::Property;
                break;
            case '(':
                expect = Expect::Expression;
                if (before == Aggregate::Name)
                    aggregate = Aggregate::Open;
                break;
            case ')':
            case ']':
                expect = Expect::Operator;
                break;
            case ';':
                expect = Expect::Statement;
                break;
            case '{': {
                const Brace brace = expect == Expect::Expression ? Brace::Object : Brace::Block;
                braces.append(brace);
                expect = brace == Brace::Object ? Expect::Expression : Expect::Statement;
                break;
            }
            case '}':
                // An object literal is an operand; after a block a statement begins.
                if (braces.isEmpty()) {
                    expect = Expect::Statement;
                } else {
                    const Brace brace = braces.takeLast();
                    if (brace == Brace::Substitution)
                        context = Context::Template;
                    expect = brace == Brace::Object ? Expect::Operator : Expect::Statement;
                }
                break;
            default:
                expect = Expect::Expression;
                break;
            }
            break;
        }
        case Context::SingleQuoted:
        case Context::DoubleQuoted:
            if (c == (context == Context::SingleQuoted ? QLatin1Char('\'') : QLatin1Char('"'))) {
                context = Context::Code;
                expect = Expect::Operator;
            }
            break;
        case Context::Template:
            if (c == QLatin1Char('`')) {
                context = Context::Code;
                expect = Expect::Operator;
            } else if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
                braces.append(Brace::Substitution);
                context = Context::Code;
                expect = Expect::Expression;
                script += QLatin1String("${");
                i += 2;
                continue;
            }
            break;
        case Context::RegExp:
            // Its flags follow as a word, after which "/" divides.
            if (c == QLatin1Char('/') || isLineEnd(c)) {
                context = Context::Code;
                expect = Expect::Operator;
            }
            break;
        case Context::LineComment:
            if (isLineEnd(c))
                context = Context::Code;
            break;
        case Context::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                context = Context::Code;
                script += QLatin1String("*/");
                i += 2;
                continue;
            }
            break;
        }
        script += c;
        ++i;
    }
    if (script.size() > maxLength) {
        if (script.size() - answersLength > maxLength) {
            *tooLong = QStringLiteral("the script is longer than %1 characters").arg(maxLength);
            return std::nullopt;
        }
        return refuse(longestName, longestLength);
    }
    return script;
}

namespace {

// Scripts given ahead of their results are sent at once; beyond these bounds the caller waits
// for the answers first, so that neither side ever blocks on a full socket.
constexpr std::size_t MaxPending = 64;
constexpr qint64 MaxPendingCharacters = 16 * 1024;

QString tooLongText()
{
    return QStringLiteral("the script took too long: it did not end within %1 ms").arg(ReportScript::TimeLimitMs);
}

QString tooLongWithTotalsText(int limitMs)
{
    return QStringLiteral("the script took too long: with the totals it asked for, it did not end within %1 s")
        .arg(limitMs / 1000);
}

QString tooLongInAllText()
{
    return QStringLiteral("the report's scripts took longer than %1 ms in all").arg(ReportScript::TotalTimeLimitMs);
}

const QString Stopped = QStringLiteral("stopped");

} // namespace

ReportScript::Ticket ReportScript::give(const QString& expression, Result result, const Lookup& lookup,
                                        const Site& site)
{
    // A script given up on is not run again: a second one of it waits for the first.
    const bool again = std::any_of(m_pending.cbegin(), m_pending.cend(),
                                   [&expression](const Pending& pending) { return pending.expression == expression; });
    if (again || m_pending.size() >= MaxPending || m_pendingCharacters > MaxPendingCharacters)
        finishAll();

    Pending pending;
    pending.ticket = m_nextTicket++;
    pending.expression = expression;
    pending.result = result;
    pending.site = site;
    pending.use = m_uses[expression]++;
    if (!refuseInTurn(pending)) {
        // The script's characters may take half of what the memory leaves, its answer the rest.
        const int maxLength = int(std::min<qint64>(MaxScriptLength, m_memoryLimit / 4));
        QString tooLong;
        if (const std::optional<QString> script = substitute(expression, lookup, m_stillWorking, maxLength, &tooLong)) {
            pending.script = *script;
            // A long script waits until the engine has read what it was given (and its
            // outcomes are in), so that sending it never blocks on an engine that is busy.
            if (pending.script.size() > MaxPendingCharacters)
                finishAll();
            if (!refuseInTurn(pending))
                send(pending);
        } else if (!tooLong.isEmpty()) {
            pending.failure = tooLong;
        } else {
            m_stopped = true;
            pending.failure = Stopped;
            pending.warn = false;
        }
    }
    m_pendingCharacters += pending.script.size();
    m_pending.push_back(std::move(pending));
    return m_pending.back().ticket;
}

void ReportScript::setMemoryLimit(qint64 bytes)
{
    m_memoryLimit = std::max<qint64>(0, bytes);
    if (m_process)
        m_process->setMaxAnswerBytes(quint32(std::min<qint64>(ReportScriptProtocol::MaxFrameBytes, m_memoryLimit / 4)));
}

bool ReportScript::refuseInTurn(Pending& pending)
{
    if (!refuse(pending))
        return false;
    if (pending.renews) {
        // As when it ran: the scripts before it on the engine they had, those after it on a
        // fresh one.
        finishAll();
        // An engine that has run nothing since it was set up is as fresh as a new one.
        if (m_process && m_process->used())
            m_process->restart();
    }
    return true;
}

bool ReportScript::refuse(Pending& pending) const
{
    pending.warn = true;
    pending.renews = false;
    const auto givenUp = m_givenUp.constFind(pending.expression);
    if (!m_process) {
        pending.failure = QStringLiteral("scripts need an application object");
    } else if (!m_unavailable.isEmpty()) {
        pending.failure = m_unavailable;
    } else if (m_stopped) {
        // A render that stops says so itself; its scripts need not.
        pending.failure = Stopped;
        pending.warn = false;
    } else if (m_timeExhausted) {
        // Said once, by the script that used the time up.
        pending.failure = tooLongInAllText();
        pending.warn = false;
    } else if (givenUp != m_givenUp.constEnd() && pending.use >= givenUp->use) {
        pending.failure = givenUp->failure;
        pending.renews = givenUp->use == pending.use;
    } else {
        return false;
    }
    return true;
}

void ReportScript::send(Pending& pending)
{
    m_process->setStillWorking(m_stillWorking);
    QString failure;
    // Starting the engine is not the script's time.
    switch (m_process->start(&failure)) {
    case ReportScriptProcess::Status::Ran:
        break;
    case ReportScriptProcess::Status::Stopped:
        m_stopped = true;
        pending.failure = Stopped;
        pending.warn = false;
        return;
    default:
        m_unavailable = failure;
        pending.failure = failure;
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::milliseconds(TotalTimeLimitMs) - m_spent);
    pending.limitMs = int(qBound<qint64>(0, std::min<qint64>(left.count(), TimeLimitMs), TimeLimitMs));
    pending.sent = true;
    // A process that is gone answers for it as for any other: receive() says why.
    m_process->send(pending.script, pending.result == Result::Number, pending.limitMs);
    // Sending a long script is no time of its.
    pending.sentAt = Clock::now();
}

void ReportScript::sendAgain()
{
    for (Pending& pending : m_pending) {
        if (!pending.sent || m_stopped || m_timeExhausted)
            continue;
        pending.sent = false;
        send(pending);
    }
}

void ReportScript::finishFirst()
{
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    m_pendingCharacters -= pending.script.size();
    m_lastFailure.clear();
    Finished finished;
    const auto done = [&](const QString& error, bool warn) {
        fail(pending.site, error, warn);
        finished.failure = m_lastFailure;
        m_finished.insert(pending.ticket, finished);
    };
    if (!pending.sent) {
        done(pending.failure, pending.warn);
        return;
    }
    if (m_stopped) {
        done(Stopped, false);
        return;
    }
    if (m_timeExhausted) {
        done(tooLongInAllText(), false);
        return;
    }

    // The engine's time: from when it was free for this script, whatever the program did
    // meanwhile.
    const Clock::time_point began = std::max(pending.sentAt, m_process->freeSince());
    const Clock::time_point giveUpAt = began + std::chrono::milliseconds(pending.limitMs + ReportScriptProcess::GraceMs);
    const Clock::time_point wallGiveUpAt = began + std::chrono::milliseconds(m_wallTimeLimitMs);
    Outcome outcome;
    QString failure;
    const ReportScriptProcess::Status status = m_process->receive(
        giveUpAt, wallGiveUpAt, pending.limitMs,
        [this](const QString& field, Clock::time_point scriptGiveUpAt, Clock::time_point until) {
            return totalsOf(field, scriptGiveUpAt, until);
        },
        &outcome, &failure);
    // A script that got no answer ran at most until it was given up on, as far as the
    // program can tell, less the totals the program made for it meanwhile.
    m_spent += status == ReportScriptProcess::Status::Ran
        ? std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(outcome.elapsedUs))
        : std::max(Clock::duration::zero(),
                   std::min(Clock::now() - m_process->answeringTime(), giveUpAt) - began);
    // An engine that was ended takes the scripts sent after this one with it: a fresh one
    // runs them.
    const auto goOn = qScopeGuard([this] {
        if (m_stopped || m_timeExhausted) {
            if (!m_pending.empty())
                m_process->stop();
        } else if (!m_process->running() && !m_pending.empty()) {
            sendAgain();
        }
    });

    if (status == ReportScriptProcess::Status::Stopped) {
        m_stopped = true;
        done(Stopped, false);
        return;
    }
    // The script that uses the time up fails too, whether it was interrupted or not.
    if (m_spent >= std::chrono::milliseconds(TotalTimeLimitMs)) {
        m_timeExhausted = true;
        done(tooLongInAllText(), true);
        return;
    }
    if (status == ReportScriptProcess::Status::TooLong
        || (status == ReportScriptProcess::Status::Ran && outcome.interrupted))
        failure = tooLongText();
    else if (status == ReportScriptProcess::Status::TooLongWithTotals)
        failure = tooLongWithTotalsText(m_wallTimeLimitMs);
    if (status != ReportScriptProcess::Status::Ran || outcome.interrupted) {
        m_givenUp.insert(pending.expression, {failure, pending.use});
        done(failure, true);
        return;
    }
    if (!outcome.ran) {
        // What the script threw, as a warning quotes a value.
        done(reportQuote(outcome.text), true);
        return;
    }
    finished.outcome = outcome;
    m_finished.insert(pending.ticket, finished);
}

void ReportScript::finishAll()
{
    while (!m_pending.empty())
        finishFirst();
}

std::optional<ReportScript::Outcome> ReportScript::take(Ticket ticket)
{
    while (!m_finished.contains(ticket) && !m_pending.empty())
        finishFirst();
    const Finished finished = m_finished.take(ticket);
    m_lastFailure = finished.failure;
    return finished.outcome;
}

ReportScript::Ticket ReportScript::deferText(const QString& expression, const Lookup& lookup, const Site& site)
{
    return give(expression, Result::Text, lookup, site);
}

std::optional<QString> ReportScript::deferredText(Ticket ticket, QString* failure)
{
    const std::optional<Outcome> outcome = take(ticket);
    if (failure)
        *failure = m_lastFailure;
    if (!outcome)
        return std::nullopt;
    if (outcome->isNumber && std::isfinite(outcome->number))
        return QString::number(outcome->number, 'g', 15);
    return outcome->text;
}

std::optional<QString> ReportScript::text(const QString& expression, const Lookup& lookup, const Site& site)
{
    return deferredText(give(expression, Result::Text, lookup, site), nullptr);
}

std::optional<double> ReportScript::number(const QString& expression, const Lookup& lookup, const Site& site)
{
    const std::optional<Outcome> outcome = take(give(expression, Result::Number, lookup, site));
    if (!outcome || !std::isfinite(outcome->number))
        return std::nullopt;
    return outcome->number;
}

void ReportScript::fail(const Site& site, const QString& error, bool warn)
{
    const QString where = site ? site() : QString();
    m_lastFailure = QStringLiteral("%1: %2").arg(where, error);
    const QString key = where + QLatin1Char('\n') + error;
    if (!warn || m_warned.contains(key))
        return;
    m_warned.insert(key);
    qCWarning(lcReport).noquote() << m_lastFailure;
}

