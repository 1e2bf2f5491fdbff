# Writes the service worker into the page's folder: its cache is named after a hash of every
# file it caches, so a new build replaces the old cache.
#   cmake -DOUT=<page folder> -DTEMPLATE=<sw.js.in> -DFILES=<a;b;c> -P service_worker.cmake
set(hashes "")
set(quoted "'./'")
foreach(file IN LISTS FILES)
  file(SHA256 ${OUT}/${file} hash)
  string(APPEND hashes ${hash})
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 QIRN_WEB_VERSION)
set(QIRN_WEB_FILES ${quoted})
configure_file(${TEMPLATE} ${OUT}/sw.js @ONLY)
