# cmake -P ci/prerequisites.cmake: the Debian packages CI's checks need, one a line, for
# .ci/run to install (with -D FOREIGN=ON, see below). The LLVM version comes from CMakePresets.json and the cross compilers and
# emulators from the architectures' table, so neither is stated here.
cmake_minimum_required(VERSION 3.16)
if(CMAKE_VERSION VERSION_LESS 3.25)
  message(FATAL_ERROR "CMake ${CMAKE_VERSION} is too old: countdown needs 3.25 or later. On Ubuntu "
                      "22.04, get one with 'snap install cmake --classic' or 'pipx install cmake'.")
endif()
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(packages
  # The build: compilers, CMake's generators, the tests' and the benchmark's libraries.
  cmake make ninja-build g++ libgtest-dev libbenchmark-dev libseccomp-dev
  # The C library's German messages, which the test of the diagnostic's language needs.
  libc-l10n
  # A cross build compiles GoogleTest from its sources.
  googletest
  # Lint beyond LLVM's tools, and the checks' own readers: JSON, XML, deb822, Markdown.
  cppcheck shellcheck jq python3 python3-debian python3-markdown-it
  # checkbashisms, for the scripts that must run on any POSIX sh.
  devscripts
  # The Debian package: built by dpkg-deb (in dpkg), judged by lintian, installed in minimal
  # Debian roots that debootstrap makes, and by piuparts.
  lintian debootstrap piuparts
  # The release's apt repository: its indexes made by apt-ftparchive and compressed, signed with
  # a throwaway key (and again by the checks that tamper with it), verified by gpgv.
  apt-utils xz-utils gnupg gpgv
  # What the checks run: memcheck, ELF headers, the man page's two renderers, Debian's flags.
  valgrind binutils groff-base mandoc dpkg-dev
  # Other users, namespaces and sessions; git, tar and gzip for the archives.
  util-linux git tar gzip
  # The packing varied: reprotest, with faketime and diffoscope, shuffled folders on FUSE, a
  # fresh ext4 image.
  reprotest faketime diffoscope-minimal disorderfs fuse3 e2fsprogs
  # What diffoscope recommends, and so what most who install it have: it diverts strip, which
  # the build record must see through.
  binutils-multiarch
)

# clang, its lint tools and its sanitizer runtime, at the one LLVM version.
file(READ "${root}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(llvm "")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  if(name STREQUAL "llvm")
    string(JSON llvm GET "${presets}" configurePresets ${i} environment COUNTDOWN_LLVM)
  endif()
endforeach()
if(llvm STREQUAL "")
  message(FATAL_ERROR "CMakePresets.json has no llvm preset giving COUNTDOWN_LLVM")
endif()
list(APPEND packages clang-${llvm} clang-tidy-${llvm} clang-format-${llvm} libclang-rt-${llvm}-dev)

include("${root}/cmake/architectures.cmake")
countdown_architecture_names(architectures)
set(foreign "")
foreach(arch IN LISTS architectures)
  countdown_architecture(${arch} a)
  list(APPEND packages ${a_PACKAGES})
  list(APPEND foreign ${a_LIBRARIES})
endforeach()

# With -D FOREIGN=ON, the Debian architectures whose packages the cross builds install or fetch
# instead (apt-get download, which needs apt's lists of them), one a line.
if(FOREIGN)
  set(packages ${foreign})
endif()
list(REMOVE_DUPLICATES packages)
list(JOIN packages "\n" packages)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}")
