// Batches done on several threads reach the caller in batch order, each exactly once; a failure
// of one batch reaches the caller after every batch before it and stops the rest.
#include "base/ordered_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvelim {
namespace {

struct OrderCase {
    const char* name;
    std::size_t batches;
    unsigned threads;
};

class BatchOrderTest : public ::testing::TestWithParam<OrderCase> {};

// Each batch's result is its number squared, worked out by a worker that also counts how many
// batches it did, so that a batch done twice or left out shows.
TEST_P(BatchOrderTest, EveryBatchIsDeliveredOnceInOrder) {
    const OrderCase& c = GetParam();
    std::atomic<std::size_t> done{0};
    std::atomic<int> workersMade{0};
    std::vector<std::size_t> delivered;
    runBatchesInOrder(
        c.batches, c.threads,
        [&] {
            ++workersMade;
            return [&done](std::size_t batch) {
                ++done;
                // Uneven work, so that later batches often finish before earlier ones.
                volatile std::size_t spin = 0;
                for (std::size_t i = 0; i < (batch % 7) * 20000; ++i) spin = spin + i;
                return batch * batch;
            };
        },
        [&](std::size_t result) { delivered.push_back(result); });
    std::vector<std::size_t> expected;
    for (std::size_t b = 0; b < c.batches; ++b) expected.push_back(b * b);
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(done.load(), c.batches);
    EXPECT_LE(workersMade.load(), static_cast<int>(std::max(c.threads, 1u)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BatchOrderTest,
                         ::testing::Values(OrderCase{"NoBatch", 0, 4}, OrderCase{"OneBatch", 1, 4},
                                           OrderCase{"OneThread", 50, 1},
                                           OrderCase{"FewerBatchesThanThreads", 3, 8},
                                           OrderCase{"ManyBatches", 2000, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Batch 37 fails: batches 0 .. 36 are delivered, the failure reaches the caller, nothing after.
TEST(BatchFailure, ReachesTheCallerAfterTheBatchesBeforeIt) {
    for (unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> delivered;
        try {
            runBatchesInOrder(
                500, threads,
                [] {
                    return [](std::size_t batch) {
                        if (batch == 37 || batch == 90)
                            throw std::runtime_error(std::to_string(batch));
                        return batch;
                    };
                },
                [&](std::size_t result) { delivered.push_back(result); });
            FAIL() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()), "37");
        }
        ASSERT_EQ(delivered.size(), 37u);
        for (std::size_t b = 0; b < delivered.size(); ++b) EXPECT_EQ(delivered[b], b);
    }
}

// A failure of the receiver stops the work: the call returns with it and no thread is left.
TEST(BatchFailure, OfTheReceiverStopsTheWork) {
    std::atomic<std::size_t> done{0};
    try {
        runBatchesInOrder(
            100000, 4,
            [&] {
                return [&done](std::size_t batch) {
                    ++done;
                    return batch;
                };
            },
            [](std::size_t result) {
                if (result == 10) throw std::runtime_error("receiver");
            });
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "receiver");
    }
    // At most the window of batches beyond the failing one was started.
    EXPECT_LT(done.load(), 100u);
}

}  // namespace
}  // namespace torvelim
