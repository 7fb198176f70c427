#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs every test there. Any report fails the run. JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

./scripts/install-deps.sh --test
# The asset tools run under the sanitizers during the build, so the options hold from here on.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitizers.supp:print_suppressions=0
# Mesa unloads its GL driver when the window closes, before LeakSanitizer looks, and leaks from
# unloaded code carry no library name to suppress. The window test keeps the driver loaded.
gl_preload=""
for lib in /usr/lib/*/libGLX_mesa.so.0 /usr/lib/*/dri/swrast_dri.so; do
  [ -e "$lib" ] && gl_preload="$gl_preload $lib"
done
export KELVARRO_GL_PRELOAD=${gl_preload# }
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVARRO_WERROR=ON \
  -DKELVARRO_SANITIZE=ON -DKELVARRO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
