#pragma once
// Everything KVMath::EquivalentDuduvedo writes, owned here so that the profiles
// it creates are released after each call.

#include "duduvedo/KVDuduvedo.h"

#include <vector>

struct DuduvedoOutputs
{
    // The arrays hold kGuard slots beyond the capacity the computation is told of,
    // so a test can see that nothing is written past it.
    static constexpr int kGuard = 4;

    explicit DuduvedoOutputs(int capacity = 1024)
        : capacity(capacity), contactsL(std::size_t(capacity + kGuard), nullptr),
          contactsR(std::size_t(capacity + kGuard), nullptr)
    {
    }
    DuduvedoOutputs(const DuduvedoOutputs&) = delete;
    DuduvedoOutputs& operator=(const DuduvedoOutputs&) = delete;
    ~DuduvedoOutputs() { release(); }

    int run(const KVMath::KVProfile& wheelL, const KVMath::KVProfile& wheelR, const KVMath::KVProfile& railL,
            const KVMath::KVProfile& railR, float rollRadiusL, float rollRadiusR, float gauge, float backToBack,
            float railInclL = 0.0f, float railInclR = 0.0f)
    {
        release();
        return KVMath::EquivalentDuduvedo(wheelL, wheelR, railL, railR, rollRadiusL, rollRadiusR, gauge, backToBack,
                                          railInclL, railInclR, 100, curve, radiusDiff, slopeL, slopeR, display,
                                          contactsL.data(), countL, contactsR.data(), countR, 0.0007f, capacity);
    }

    void release()
    {
        for (KVMath::KVProfile*& p : display) {
            delete p;
            p = nullptr;
        }
        for (std::vector<KVMath::KVProfile*>* contacts : {&contactsL, &contactsR}) {
            for (KVMath::KVProfile*& p : *contacts) {
                delete p;
                p = nullptr;
            }
        }
    }

    int capacity;
    KVMath::KVProfile curve, radiusDiff, slopeL, slopeR;
    KVMath::KVProfile* display[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<KVMath::KVProfile*> contactsL, contactsR;
    int countL = -7;
    int countR = -7;
};
