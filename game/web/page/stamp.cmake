# Lays out the page in its folder with the program's files named by their content, so that a
# static host can keep them for good (index.html, sw.js and the manifest keep their names):
#   cmake -DPROGRAM=<folder with qirn.js, qirn.wasm, qirn.data, qirn.data.json> -DPAGE=<game/web/page>
#         -DOUT=<page folder> -DICONS=<a.png;b.png> -P stamp.cmake
# qirn.js names qirn.wasm, so that is hashed first and its name written into it. The page names
# qirn.data and lists the pictures in it (from qirn.data.json).
function(short_hash file out)
  file(SHA256 ${file} hash)
  string(SUBSTRING ${hash} 0 12 hash)
  set(${out} ${hash} PARENT_SCOPE)
endfunction()

file(GLOB old ${OUT}/qirn.*.js ${OUT}/qirn.*.wasm ${OUT}/qirn.*.data)
if(old)
  file(REMOVE ${old})
endif()

short_hash(${PROGRAM}/qirn.wasm wasm_hash)
short_hash(${PROGRAM}/qirn.data data_hash)
set(QIRN_WASM qirn.${wasm_hash}.wasm)
set(QIRN_DATA qirn.${data_hash}.data)
file(COPY_FILE ${PROGRAM}/qirn.wasm ${OUT}/${QIRN_WASM})
file(COPY_FILE ${PROGRAM}/qirn.data ${OUT}/${QIRN_DATA})

file(READ ${PROGRAM}/qirn.js script)
string(REPLACE "\"qirn.wasm\"" "\"${QIRN_WASM}\"" script "${script}")
string(REPLACE "'qirn.wasm'" "'${QIRN_WASM}'" script "${script}")
string(FIND "${script}" "${QIRN_WASM}" found_wasm)
if(found_wasm EQUAL -1)
  message(FATAL_ERROR "qirn.js does not name qirn.wasm as expected")
endif()
string(SHA256 js_hash "${script}")
string(SUBSTRING ${js_hash} 0 12 js_hash)
set(QIRN_SCRIPT qirn.${js_hash}.js)
file(WRITE ${OUT}/${QIRN_SCRIPT} "${script}")

# The pictures in the pack, for the page: [[path, start, end], ...], and the sizes of the pack and
# of the code, for its progress bar.
file(READ ${PROGRAM}/qirn.data.json metadata)
string(JSON count LENGTH "${metadata}" files)
set(entries "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON path GET "${metadata}" files ${i} filename)
  string(JSON start GET "${metadata}" files ${i} start)
  string(JSON end GET "${metadata}" files ${i} end)
  list(APPEND entries "[\"${path}\",${start},${end}]")
endforeach()
list(JOIN entries "," QIRN_DATA_FILES)
set(QIRN_DATA_FILES "[${QIRN_DATA_FILES}]")
file(SIZE ${PROGRAM}/qirn.data QIRN_DATA_SIZE)
file(SIZE ${PROGRAM}/qirn.wasm QIRN_WASM_SIZE)

configure_file(${PAGE}/index.html.in ${OUT}/index.html @ONLY)
# Made smaller where node and terser are there (-DNODE, -DTERSER_PATH, -DMINIFY_PAGE): before the
# service worker's version is taken from it.
if(MINIFY_PAGE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${TERSER_PATH} ${NODE} ${MINIFY_PAGE} ${OUT}/index.html
                  RESULT_VARIABLE minified)
  if(NOT minified EQUAL 0)
    message(FATAL_ERROR "index.html could not be made smaller")
  endif()
endif()
configure_file(${PAGE}/manifest.webmanifest ${OUT}/manifest.webmanifest COPYONLY)

# The service worker caches every file of the page; its cache is named after all of them, so a
# new build replaces the old cache.
set(files index.html manifest.webmanifest ${QIRN_SCRIPT} ${QIRN_WASM} ${QIRN_DATA})
foreach(icon IN LISTS ICONS)
  get_filename_component(name ${icon} NAME)
  list(APPEND files ${name})
endforeach()
set(hashes "")
set(quoted "'./'")
foreach(file IN LISTS files)
  file(SHA256 ${OUT}/${file} hash)
  string(APPEND hashes ${hash})
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 QIRN_WEB_VERSION)
set(QIRN_WEB_FILES ${quoted})
configure_file(${PAGE}/sw.js.in ${OUT}/sw.js @ONLY)
