#include "synth/helper_thread.h"

// libstdc++ with Win32 threads has no std::thread, and a web module without threads cannot start
// one: there the render runs on one thread.
#if defined(_GLIBCXX_HAS_GTHREADS) || (defined(__EMSCRIPTEN__) && defined(__EMSCRIPTEN_PTHREADS__)) || \
    (defined(_LIBCPP_VERSION) && !defined(__EMSCRIPTEN__))
#define WAVE_HELPER_THREAD 1
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace {


int Processors() {
#if !defined(WAVE_HELPER_THREAD)
  return 1;
#elif defined(__linux__)
  cpu_set_t set;  // the processors this process may run on, as taskset leaves them
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return 1;
#else
  return static_cast<int>(std::thread::hardware_concurrency());
#endif
}

int threads = Processors() >= 2 ? 2 : 1;

#ifdef WAVE_HELPER_THREAD
// The job in hand, null while there is none: the helper sleeps on it, the caller on its clearing.
std::atomic<void (*)(void*)> pending{nullptr};
void* pending_arg = nullptr;

[[noreturn]] void* Serve(void*) {
  for (;;) {
    pending.wait(nullptr, std::memory_order_acquire);
    pending.load(std::memory_order_relaxed)(pending_arg);
    pending.store(nullptr, std::memory_order_release);
    pending.notify_one();
  }
}

// Started at the first render that wants it and left running: it holds nothing when the process
// ends. Where it cannot be started (no memory for its stack, a limit on threads), the render
// runs on one thread.
bool HelperRunning() {
  static const bool running = [] {
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, 1 << 20);  // the kernels keep their data in static buffers
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(&thread, &attr, Serve, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return started;
  }();
  return running;
}
#endif

}  // namespace

int RenderThreads() {
#ifdef WAVE_HELPER_THREAD
  return threads == 2 && HelperRunning() ? 2 : 1;
#else
  return threads;
#endif
}

void UseRenderThreads(int count) {
#ifdef WAVE_HELPER_THREAD
  threads = count >= 2 ? 2 : 1;
#else
  (void)count;
#endif
}

void StartHelper(void (*job)(void*), void* arg) {
#ifdef WAVE_HELPER_THREAD
  pending_arg = arg;
  pending.store(job, std::memory_order_release);
  pending.notify_one();
#else
  job(arg);  // not reached: RenderThreads() is 1 here
#endif
}

void WaitForHelper() {
#ifdef WAVE_HELPER_THREAD
  for (auto job = pending.load(std::memory_order_acquire); job; job = pending.load(std::memory_order_acquire))
    pending.wait(job, std::memory_order_acquire);
#endif
}

#ifdef WAVE_HELPER_THREAD
// A waiter sleeps at once: an atomic's wait first yields the processor, which on a busy machine
// puts the caller at the back of the queue, every time.
std::mutex progress_lock;
std::condition_variable progress;
#endif

void Publish(std::atomic<int>& done, int count) {
#ifdef WAVE_HELPER_THREAD
  { const std::lock_guard<std::mutex> hold(progress_lock); done.store(count, std::memory_order_release); }
  progress.notify_one();
#else
  done.store(count, std::memory_order_release);
#endif
}

int AwaitAtLeast(std::atomic<int>& done, [[maybe_unused]] int count) {
#ifdef WAVE_HELPER_THREAD
  std::unique_lock<std::mutex> hold(progress_lock);
  progress.wait(hold, [&] { return done.load(std::memory_order_acquire) >= count; });
#endif
  return done.load(std::memory_order_acquire);
}
