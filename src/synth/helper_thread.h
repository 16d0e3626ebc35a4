// A second thread for the render: one job at a time beside the caller, on a thread started once
// and kept. Without a second processor to run on, or without threads, there is no helper.
#pragma once

#include <atomic>

// Threads the render uses: 2 where the process may run on two or more processors, else 1.
int RenderThreads();
// Sets the count (1 or 2; 2 only where threads exist), for tests and measurements.
void UseRenderThreads(int threads);

// Runs job(arg) on the helper while the caller goes on. Only where RenderThreads() is 2, and
// never twice without WaitForHelper between.
void StartHelper(void (*job)(void*), void* arg);
// Returns once the job has finished; everything it wrote is then seen by the caller.
void WaitForHelper();

// How far the helper's job has got, passed to the caller: Publish stores a count (release) and
// wakes a waiter; AwaitAtLeast returns the count once it is at least count.
void Publish(std::atomic<int>& done, int count);
int AwaitAtLeast(std::atomic<int>& done, int count);
