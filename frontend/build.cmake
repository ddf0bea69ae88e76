# The editor page's build: a TypeScript project under frontend/, bundled by Vite into
# frontend/dist/ of the build tree with content-hashed asset names. Gives
#   QUILLORY_FRONTEND_DIST   the build output folder
#   QUILLORY_FRONTEND_STAMP  a file rewritten after every build (depend on it, not on the folder)
# and, with QUILLORY_TESTS, the CTest test frontend_vitest (the page's unit tests).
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

file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
     ${frontend_dir}/src/* ${frontend_dir}/public/*)
add_custom_command(
  OUTPUT ${QUILLORY_FRONTEND_STAMP}
  COMMAND ${QUILLORY_NODE} node_modules/typescript/bin/tsc --noEmit -p tsconfig.json
  COMMAND ${CMAKE_COMMAND} -E env QUILLORY_FRONTEND_DIST=${QUILLORY_FRONTEND_DIST}
          ${QUILLORY_NODE} node_modules/vite/bin/vite.js build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLORY_FRONTEND_STAMP}
  DEPENDS ${frontend_installed} ${frontend_sources} ${frontend_dir}/index.html
          ${frontend_dir}/vite.config.ts ${frontend_dir}/tsconfig.json
  WORKING_DIRECTORY ${frontend_dir}
  COMMENT "Building the editor page into frontend/dist"
  VERBATIM)

if(QUILLORY_TESTS)
  add_test(NAME frontend_vitest
           COMMAND ${QUILLORY_NODE} node_modules/vitest/vitest.mjs run --reporter=dot
           WORKING_DIRECTORY ${frontend_dir})
endif()
