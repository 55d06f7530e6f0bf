// A seccomp filter that ends a process at any system call that could create, change or remove a
// file, for running the program where it has no way to touch the file system but to read it.
#ifndef COUNTDOWN_TESTS_SECCOMP_FILTER_H
#define COUNTDOWN_TESTS_SECCOMP_FILTER_H

#include <linux/filter.h>
#include <string>
#include <vector>

// The filter as the kernel takes it, written by libseccomp for this build's architecture. Empty
// in a build without libseccomp; throws std::runtime_error if libseccomp fails.
std::vector<sock_filter> fileChangeFilter();

// What a build without libseccomp lacks, and what to install; empty in one with it.
std::string filterMissing();

// Installs the filter in the calling process for good: 0, or the errno of the call that failed.
// Makes system calls only, so a forked child may call it.
int installFilter(const sock_fprog& program);

// Installs the filter in a child of its own, which then opens a folder for writing: 0 when the
// filter ended it there, the errno when it could not be installed, -1 when the open got through.
int tryFilter(const sock_fprog& program);

#endif
