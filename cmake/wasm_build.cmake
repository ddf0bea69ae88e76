# The WebAssembly build, driven by the main build: this same source tree configured with the
# wasm32-wasi toolchain (QUILLORY_WASM=ON builds only wavetable/ and webmodule/) in
# <build>/wasm. It leaves webmodule.mjs, webmodule.wasm and webmodule.d.ts in <build>/webmodule/,
# and its test programs run under Node's WASI through CTest beside the native ones.
find_program(QUILLORY_CLANGXX14 clang++-14 REQUIRED)
find_program(QUILLORY_NODE node)

include(ExternalProject)
set(wasm_dir ${PROJECT_BINARY_DIR}/wasm)
set(QUILLORY_WEBMODULE_DIR ${PROJECT_BINARY_DIR}/webmodule)
ExternalProject_Add(wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${wasm_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DQUILLORY_WASM=ON
    -DQUILLORY_TESTS=${QUILLORY_TESTS}
    -DQUILLORY_WERROR=${QUILLORY_WERROR}
    -DQUILLORY_WEBMODULE_DIR=${QUILLORY_WEBMODULE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QUILLORY_WEBMODULE_DIR}/webmodule.wasm ${QUILLORY_WEBMODULE_DIR}/webmodule.mjs
                   ${QUILLORY_WEBMODULE_DIR}/webmodule.d.ts)

if(QUILLORY_TESTS)
  if(NOT QUILLORY_NODE)
    message(FATAL_ERROR "The WebAssembly tests run under Node: install nodejs, or -DQUILLORY_WEB=OFF")
  endif()
  # Each library's whole test program as one test; a failing case prints its name.
  foreach(program wavetable_tests webmodule_tests)
    get_filename_component(library ${program} NAME_WE)
    string(REPLACE "_tests" "" library ${library})
    add_test(NAME Wasm.${program}
             COMMAND ${QUILLORY_NODE} --no-warnings ${PROJECT_SOURCE_DIR}/cmake/wasi_run.mjs
                     ${wasm_dir}/${library}/${program}.wasm)
    set_tests_properties(Wasm.${program} PROPERTIES
                         ENVIRONMENT "QUILLORY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
  # The JavaScript face, as the page and Node import it.
  file(GLOB js_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/webmodule/tests/js/*.test.mjs)
  add_test(NAME WebModuleJs COMMAND ${QUILLORY_NODE} --test ${js_tests})
  set_tests_properties(WebModuleJs PROPERTIES
                       ENVIRONMENT "QUILLORY_WEBMODULE=${QUILLORY_WEBMODULE_DIR}/webmodule.mjs")
endif()
