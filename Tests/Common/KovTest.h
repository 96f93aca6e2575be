// Shared helpers of the test programs.
#pragma once
#include "SysObj.h"
#include <gtest/gtest.h>
#include <string>

namespace kov::test {

// Fails the test when it leaves objects alive that it did not find alive.
class TLeakCheck {
public:
    TLeakCheck() : FBefore(LiveObjectCount()) {}
    ~TLeakCheck() { EXPECT_EQ(LiveObjectCount(), FBefore) << BuildLeakReport(); }

private:
    size_t FBefore;
};

// Expects `stmt` to raise an exception of type E whose message starts with `prefix`.
#define KOV_EXPECT_THROW_MSG(stmt, E, prefix)                                          \
    do {                                                                               \
        try {                                                                          \
            stmt;                                                                      \
            ADD_FAILURE() << "no exception from " #stmt;                               \
        } catch (const E& e_) {                                                        \
            EXPECT_EQ(std::string(e_.what()).rfind(prefix, 0), 0u) << e_.what();       \
        }                                                                              \
    } while (0)

}  // namespace kov::test
