// Work split into numbered batches, done on several threads and taken in batch order: the
// result of each batch is handed over on the calling thread as if the batches had been done one
// after another, while at most a few batches beyond the one handed over are held in memory.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace torvelim {

// How many threads a job of many batches uses: the machine's cores, at most 16.
inline unsigned batchThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// Does batches 0 .. batchCount - 1 and hands each result to `deliver` in batch order.
// `makeWorker()` is called once on each thread and gives a callable that does one batch:
// worker(batch) returns its result. A failure (an exception) of batch k reaches the caller
// when batch k's turn comes, after the batches before it were delivered; the batches after it
// are not delivered. One thread, or one batch, does everything on the calling thread.
template <typename MakeWorker, typename Deliver>
void runBatchesInOrder(std::size_t batchCount, unsigned threadCount, MakeWorker makeWorker,
                       Deliver deliver) {
    using Worker = decltype(makeWorker());
    using Result = decltype(std::declval<Worker&>()(std::size_t{}));
    threadCount = static_cast<unsigned>(std::min<std::size_t>(threadCount, batchCount));
    if (threadCount <= 1) {
        Worker worker = makeWorker();
        for (std::size_t batch = 0; batch < batchCount; ++batch) deliver(worker(batch));
        return;
    }

    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool done = false;
    };
    // Batch b waits in slot b % window; it is started only once batch b - window is delivered.
    // Two batches per thread keep the threads busy while one of them is slow, in little memory.
    const std::size_t window = 2 * static_cast<std::size_t>(threadCount);
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable batchAllowed;  // the threads wait here for a batch to start
    std::condition_variable batchDone;     // the caller waits here for the batch due next
    std::size_t nextBatch = 0;
    std::size_t delivered = 0;
    bool stopping = false;

    auto work = [&] {
        std::optional<Worker> worker;
        std::exception_ptr madeWith;
        try {
            worker.emplace(makeWorker());
        } catch (...) {
            madeWith = std::current_exception();
        }
        for (;;) {
            std::size_t batch = 0;
            {
                std::unique_lock lock(mutex);
                batchAllowed.wait(lock, [&] {
                    return stopping || nextBatch >= batchCount || nextBatch < delivered + window;
                });
                if (stopping || nextBatch >= batchCount) return;
                batch = nextBatch++;
            }
            Slot outcome;
            if (madeWith) {
                outcome.failure = madeWith;
            } else {
                try {
                    outcome.result.emplace((*worker)(batch));
                } catch (...) {
                    outcome.failure = std::current_exception();
                }
            }
            outcome.done = true;
            {
                std::lock_guard lock(mutex);
                slots[batch % window] = std::move(outcome);
            }
            batchDone.notify_one();
        }
    };

    std::vector<std::jthread> threads;
    // Declared after the threads, so it runs first when the function is left in any way: the
    // threads stop taking batches, and their destructors wait for them.
    struct StopOnExit {
        std::mutex& mutex;
        std::condition_variable& batchAllowed;
        bool& stopping;
        ~StopOnExit() {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            batchAllowed.notify_all();
        }
    } stopOnExit{mutex, batchAllowed, stopping};
    for (unsigned i = 0; i < threadCount; ++i) threads.emplace_back(work);

    for (std::size_t batch = 0; batch < batchCount; ++batch) {
        Slot slot;
        {
            std::unique_lock lock(mutex);
            Slot& waiting = slots[batch % window];
            batchDone.wait(lock, [&] { return waiting.done; });
            slot = std::move(waiting);
            waiting = Slot{};
            ++delivered;
        }
        batchAllowed.notify_one();  // one more batch may start
        if (slot.failure) std::rethrow_exception(slot.failure);
        deliver(std::move(*slot.result));
    }
}

}  // namespace torvelim
