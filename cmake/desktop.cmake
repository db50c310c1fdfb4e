# The desktop host: GTK 3 + WebKitGTK 4.1 window over assets compiled into the binary.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
find_package(OpenSSL REQUIRED)

option(VARNELO_DEVELOPMENT_BUILD "Load pages from the development server and offer the web inspector" OFF)
set(VARNELO_WEB_DIR "" CACHE PATH
    "Built web application to embed (empty: dist/ when it holds index.html, else the fixture page)")
set(VARNELO_TESSDATA_DIR "/usr/share/tesseract-ocr/5/tessdata" CACHE PATH
    "Folder holding spa.traineddata and eng.traineddata, served under /tesseract/")
set(VARNELO_OCR_SCRIPTS_DIR "" CACHE PATH
    "Folder with the OCR worker and core scripts, served under /tesseract/ (empty: none yet)")

set(VARNELO_FIXTURE_DIR ${CMAKE_SOURCE_DIR}/tests/desktop/fixture)
if(VARNELO_WEB_DIR)
  set(varnelo_web_dir ${VARNELO_WEB_DIR})
elseif(EXISTS ${CMAKE_SOURCE_DIR}/dist/index.html)
  set(varnelo_web_dir ${CMAKE_SOURCE_DIR}/dist)
else()
  set(varnelo_web_dir ${VARNELO_FIXTURE_DIR})
endif()
message(STATUS "Varnelo: embedding ${varnelo_web_dir}")

# Only the two languages the app reads, copied so the bundle sees nothing else.
set(varnelo_ocr_data_dir ${CMAKE_BINARY_DIR}/ocr-data)
foreach(lang spa eng)
  if(NOT EXISTS ${VARNELO_TESSDATA_DIR}/${lang}.traineddata)
    message(FATAL_ERROR "Missing ${VARNELO_TESSDATA_DIR}/${lang}.traineddata (Debian package tesseract-ocr-${lang})")
  endif()
  configure_file(${VARNELO_TESSDATA_DIR}/${lang}.traineddata ${varnelo_ocr_data_dir}/${lang}.traineddata COPYONLY)
endforeach()
set(varnelo_ocr_roots --root /tesseract/ ${varnelo_ocr_data_dir})
if(VARNELO_OCR_SCRIPTS_DIR)
  list(APPEND varnelo_ocr_roots --root /tesseract/ ${VARNELO_OCR_SCRIPTS_DIR})
endif()
# The web build writes its own /tesseract/ folder; the bundler refuses a key twice, so those
# roots are added only to a page folder that has none.
set(varnelo_web_ocr_roots)
if(NOT EXISTS ${varnelo_web_dir}/tesseract)
  set(varnelo_web_ocr_roots ${varnelo_ocr_roots})
endif()

add_executable(bundle_assets tools/bundle_assets.cpp)
target_link_libraries(bundle_assets PRIVATE varnelo_base PkgConfig::BROTLI OpenSSL::Crypto)

# varnelo_asset_bundle(<out-var> <symbol> --root <prefix> <dir> ... [--exclude <key-prefix>] ...):
# generates the table source for the given folders; rebuilt when any file in them changes.
function(varnelo_asset_bundle out_var symbol)
  set(args ${ARGN})
  set(depends)
  list(LENGTH args n)
  set(i 0)
  while(i LESS n)
    list(GET args ${i} option)
    if(option STREQUAL "--root")
      math(EXPR dir_index "${i} + 2")
      list(GET args ${dir_index} dir)
      file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${dir}/* ${dir}/.*)
      list(APPEND depends ${files})
      math(EXPR i "${i} + 3")
    else()
      math(EXPR i "${i} + 2")
    endif()
  endwhile()
  set(cpp ${CMAKE_BINARY_DIR}/generated/${symbol}.cpp)
  set(blob ${CMAKE_BINARY_DIR}/generated/${symbol}.bin)
  add_custom_command(
    OUTPUT ${cpp} ${blob}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND bundle_assets --symbol ${symbol} --out-cpp ${cpp} --out-blob ${blob} ${args}
    DEPENDS bundle_assets ${depends}
    COMMENT "Bundling assets into ${symbol}"
    VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES OBJECT_DEPENDS ${blob})
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()

# The Linux package the web build places for browsers is never embedded in itself.
set(varnelo_browser_only --exclude /downloads/varnelo/linux/)
varnelo_asset_bundle(varnelo_web_bundle kWebAssets --root / ${varnelo_web_dir} ${varnelo_web_ocr_roots}
  ${varnelo_browser_only})
varnelo_asset_bundle(varnelo_fixture_bundle kWebAssetsFixture --root / ${VARNELO_FIXTURE_DIR} ${varnelo_ocr_roots})

# Application definition, capability set, asset lookup and window-free services.
add_library(varnelo_app STATIC
  src/app/app.assets.cpp
  src/app/app.capabilities.cpp
  src/app/app.definition.cpp
  src/app/app.services.cpp)
target_link_libraries(varnelo_app PUBLIC varnelo_commands PkgConfig::BROTLI)
target_compile_definitions(varnelo_app PRIVATE VARNELO_VERSION="${PROJECT_VERSION}"
  $<$<BOOL:${VARNELO_DEVELOPMENT_BUILD}>:VARNELO_DEVELOPMENT_BUILD>)

set(varnelo_window_sources
  src/window/window.bridge.cpp
  src/window/window.closing.cpp
  src/window/window.dialogs.cpp
  src/window/window.downloads.cpp
  src/window/window.file_work.cpp
  src/window/window.locale.cpp
  src/window/window.main.cpp
  src/window/window.scheme.cpp)

# The shipped host.
add_library(varnelo_window STATIC ${varnelo_window_sources})
target_link_libraries(varnelo_window PUBLIC varnelo_app PkgConfig::GTK3 PkgConfig::WEBKIT)

add_executable(varnelo src/main/main.cpp ${varnelo_web_bundle})
target_link_libraries(varnelo PRIVATE varnelo_window)

# The test host: the same window over the fixture page, plus a script runner and a
# dialog answer queue (VARNELO_TEST_HOOKS). Never installed or shipped.
add_library(varnelo_window_test STATIC ${varnelo_window_sources} src/window/window.test_hooks.cpp)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # the hooks' close request
target_link_libraries(varnelo_window_test PUBLIC varnelo_app PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::X11)
target_compile_definitions(varnelo_window_test PUBLIC VARNELO_TEST_HOOKS)

add_executable(varnelo-test-host src/main/main.cpp ${varnelo_fixture_bundle})
target_link_libraries(varnelo-test-host PRIVATE varnelo_window_test)
target_compile_definitions(varnelo-test-host PRIVATE kWebAssets=kWebAssetsFixture)

# The same test hooks over the real web application (persistence flows in the window).
add_executable(varnelo-app-test-host src/main/main.cpp ${varnelo_web_bundle})
target_link_libraries(varnelo-app-test-host PRIVATE varnelo_window_test)

# Unit tests of the asset table, bundler, capability set and download names, over a
# small bundle of their own.
find_package(GTest REQUIRED)
varnelo_asset_bundle(varnelo_unit_bundle kUnitTestAssets --root / ${CMAKE_SOURCE_DIR}/tests/desktop/unit/bundle
  ${varnelo_browser_only})
file(GLOB desktop_unit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/unit/*_test.cpp)
add_executable(desktop_unit_tests ${desktop_unit_sources} ${varnelo_unit_bundle} ${varnelo_web_bundle})
target_link_libraries(desktop_unit_tests PRIVATE varnelo_window OpenSSL::Crypto GTest::gtest GTest::gtest_main)
target_compile_definitions(desktop_unit_tests PRIVATE
  VARNELO_UNIT_BUNDLE_DIR="${CMAKE_SOURCE_DIR}/tests/desktop/unit/bundle"
  VARNELO_TESSDATA_DIR="${VARNELO_TESSDATA_DIR}")
