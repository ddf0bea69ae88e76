# GoogleTest and GoogleMock compiled from Debian's sources (/usr/src/googletest) for wasm32-wasi,
# without threads, exceptions or output redirection, under the names the native build imports.
set(gtest_root /usr/src/googletest)
set(gtest_config GTEST_HAS_PTHREAD=0 GTEST_HAS_EXCEPTIONS=0 GTEST_HAS_STREAM_REDIRECTION=0
                 GTEST_HAS_POSIX_RE=0)
add_library(wasm_gtest STATIC ${gtest_root}/googletest/src/gtest-all.cc)
target_include_directories(wasm_gtest PRIVATE ${gtest_root}/googletest
                           PUBLIC ${gtest_root}/googletest/include)
target_compile_definitions(wasm_gtest PUBLIC ${gtest_config})
target_compile_options(wasm_gtest PRIVATE -w)
add_library(wasm_gtest_main STATIC ${gtest_root}/googletest/src/gtest_main.cc)
target_link_libraries(wasm_gtest_main PUBLIC wasm_gtest)
add_library(wasm_gmock STATIC ${gtest_root}/googlemock/src/gmock-all.cc)
target_include_directories(wasm_gmock PRIVATE ${gtest_root}/googlemock
                           PUBLIC ${gtest_root}/googlemock/include)
target_link_libraries(wasm_gmock PUBLIC wasm_gtest)
target_compile_options(wasm_gmock PRIVATE -w)
add_library(GTest::gtest_main ALIAS wasm_gtest_main)
add_library(GTest::gmock ALIAS wasm_gmock)
