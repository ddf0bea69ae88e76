# The editor page's build: a TypeScript project under frontend/, bundled by Vite into
# frontend/dist/ of the build tree with content-hashed asset names. Gives
#   QUILLORY_FRONTEND_DIST   the build output folder
#   QUILLORY_FRONTEND_STAMP  a file rewritten after every build (depend on it, not on the folder)
# and, with QUILLORY_TESTS, the CTest tests frontend_vitest (the page's unit tests) and
# frontend_browser (the built page in Chromium inside a simulated plug-in; skipped without
# Chromium).
#
# The page's numeric tools come from the web module built beside it into
# ${CMAKE_BINARY_DIR}/webmodule (webmodule.mjs + webmodule.wasm); Vite takes them from the folder
# named by QUILLORY_WEBMODULE_DIR and puts the .wasm among the page's hashed assets. In trees that
# do not build the web module (sanitizers, fuzzing) the page falls back to its script versions.
set(QUILLORY_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend/dist)
set(QUILLORY_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend/dist.stamp)
set(frontend_dir ${CMAKE_CURRENT_LIST_DIR})

find_program(QUILLORY_NPM npm REQUIRED)
find_program(QUILLORY_NODE node REQUIRED)

# npm writes node_modules/.package-lock.json on every install: it is missing when node_modules
# is, and older than package-lock.json when the lock file changed. Either way `npm ci` runs.
set(frontend_installed ${frontend_dir}/node_modules/.package-lock.json)
add_custom_command(
  OUTPUT ${frontend_installed}
  COMMAND ${QUILLORY_NPM} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${frontend_installed}
  DEPENDS ${frontend_dir}/package-lock.json ${frontend_dir}/package.json
  WORKING_DIRECTORY ${frontend_dir}
  COMMENT "Installing the editor page's packages (npm ci)"
  VERBATIM)

set(frontend_env QUILLORY_FRONTEND_DIST=${QUILLORY_FRONTEND_DIST})
set(frontend_webmodule_files)
if(QUILLORY_BUILD_WEBMODULE)
  set(QUILLORY_WEBMODULE_DIR ${CMAKE_BINARY_DIR}/webmodule)
  list(APPEND frontend_env QUILLORY_WEBMODULE_DIR=${QUILLORY_WEBMODULE_DIR})
  set(frontend_webmodule_files ${QUILLORY_WEBMODULE_DIR}/webmodule.mjs ${QUILLORY_WEBMODULE_DIR}/webmodule.wasm)
  # The WebAssembly build (target `wasm`) is made after this file is read: the order is set once
  # every directory has been configured.
  function(quillory_frontend_after_webmodule)
    add_dependencies(quillory_editor wasm)
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quillory_frontend_after_webmodule)
endif()

file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
     ${frontend_dir}/src/* ${frontend_dir}/public/*)
add_custom_command(
  OUTPUT ${QUILLORY_FRONTEND_STAMP}
  COMMAND ${QUILLORY_NODE} node_modules/typescript/bin/tsc --noEmit -p tsconfig.json
  COMMAND ${CMAKE_COMMAND} -E env ${frontend_env}
          ${QUILLORY_NODE} node_modules/vite/bin/vite.js build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLORY_FRONTEND_STAMP}
  DEPENDS ${frontend_installed} ${frontend_sources} ${frontend_dir}/index.html
          ${frontend_dir}/vite.config.ts ${frontend_dir}/tsconfig.json ${frontend_webmodule_files}
  WORKING_DIRECTORY ${frontend_dir}
  COMMENT "Building the editor page into frontend/dist"
  VERBATIM)

if(QUILLORY_TESTS)
  add_test(NAME frontend_vitest
           COMMAND ${QUILLORY_NODE} node_modules/vitest/vitest.mjs run --reporter=dot
           WORKING_DIRECTORY ${frontend_dir})
  add_test(NAME frontend_browser
           COMMAND ${QUILLORY_NODE} tests/browser/run.mjs
           WORKING_DIRECTORY ${frontend_dir})
  set_tests_properties(frontend_browser PROPERTIES
                       ENVIRONMENT "${frontend_env}"
                       SKIP_RETURN_CODE 77
                       TIMEOUT 600)
endif()
