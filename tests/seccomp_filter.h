// Seccomp filters for running the program where the kernel does what a test needs: one that ends
// it at any system call that could create, change or remove a file, so it has no way to touch the
// file system but to read it; one that makes the close of its standard output fail.
#ifndef COUNTDOWN_TESTS_SECCOMP_FILTER_H
#define COUNTDOWN_TESTS_SECCOMP_FILTER_H

#include <linux/filter.h>
#include <string>
#include <vector>

// The filter as the kernel takes it, written by libseccomp for this build's architecture. Empty
// in a build without libseccomp; throws std::runtime_error if libseccomp fails.
std::vector<sock_filter> fileChangeFilter();
// The same for the filter under which closing descriptor 1 fails with EIO and leaves it open, as
// on a file system that reports a delayed write error at close.
std::vector<sock_filter> closeFailsFilter();

// What a build without libseccomp lacks, and what to install; empty in one with it.
std::string filterMissing();

// Installs the filter in the calling process for good: 0, or the errno of the call that failed.
// Makes system calls only, so a forked child may call it.
int installFilter(const sock_fprog& program);

// Installs the filter in a child of its own, which then calls probe: 0 when the filter ended the
// child or probe returned true, the errno when it could not be installed, -1 when probe returned
// false. The probe tries what the filter stops, in a child, so whatever it changes is its own.
int tryFilter(const sock_fprog& program, bool (*probe)());

#endif
