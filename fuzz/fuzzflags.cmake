# Included by the top level before any subsystem when VELMORA_BUILD_FUZZ is on: every target of such a build is
# instrumented, since the readers under test live in the subsystem libraries. Undefined behaviour aborts, so
# that the fuzzer keeps the input. With Clang the libraries also get libFuzzer's coverage instrumentation.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VELMORA_FUZZ_LIBFUZZER ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
else()
  set(VELMORA_FUZZ_LIBFUZZER OFF)
endif()
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
