// A seccomp filter that ends a process at any system call that could create, change or remove a
// file, for running the program where it has no way to touch the file system but to read it.
#ifndef COUNTDOWN_TESTS_SECCOMP_FILTER_H
#define COUNTDOWN_TESTS_SECCOMP_FILTER_H

#include <linux/filter.h>
#include <vector>

// Empty where this build knows no seccomp architecture.
std::vector<sock_filter> fileChangeFilter();

// Installs the filter in the calling process for good: 0, or the errno of the call that failed.
// Makes system calls only, so a forked child may call it.
int installFilter(const sock_fprog& program);

// Installs the filter in a child of its own, which then opens a folder for writing: 0 when the
// filter ended it there, the errno when it could not be installed, -1 when the open got through.
int tryFilter(const sock_fprog& program);

#endif
