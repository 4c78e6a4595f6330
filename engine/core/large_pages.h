#pragma once
// Memory advice for buffers of megabytes (a page's pixels, its PNG): the
// system is asked to back them with large pages. Every first write to a small
// page of fresh memory faults, and where faults are dear (virtual machines)
// a 14 MB page costs tens of milliseconds before anything is drawn; in 2 MB
// pages the same memory is ready in about one.

#include <cstddef>

namespace kfv {

// Advises the 2 MB-aligned part of [Data, Data + Bytes), if any, before the
// memory is first written. Only advice:
// nothing happens where the system has no large pages.
void AdviseLargePages(void* Data, size_t Bytes);

}  // namespace kfv
