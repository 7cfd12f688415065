# The message catalogs are compiled into the executable. The plugin catalogs are
# stored as they are; the host-integration catalogs are stored gzip-compressed.
set(_plugin_locales en-US de-DE es-ES fr-FR it-IT ja-JP ko-KR pt-BR zh-Hans zh-Hant)
set(_host_locales de_DE en_US es_ES fr_FR it_IT ja_JP ko_KR pt_BR zh_Hans zh_Hant)
set(_res_args)
set(_res_deps)
foreach(l ${_plugin_locales})
  set(_f ${CMAKE_SOURCE_DIR}/src/plugin/i18n/resources/${l}.json)
  list(APPEND _res_args "plugin/i18n/resources/${l}.json=${_f}")
  list(APPEND _res_deps ${_f})
endforeach()
foreach(l ${_host_locales})
  set(_f ${CMAKE_SOURCE_DIR}/src/sdk/i18n/resources/${l}.all.json)
  list(APPEND _res_args "i18n/resources/${l}.all.json=${_f}:gz")
  list(APPEND _res_deps ${_f})
endforeach()
set(_res_cpp ${CMAKE_BINARY_DIR}/generated/krest/resources.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/krest)
configure_file(${CMAKE_SOURCE_DIR}/cmake/resources.h ${CMAKE_BINARY_DIR}/generated/krest/resources.h COPYONLY)
add_custom_command(OUTPUT ${_res_cpp}
  COMMAND krest-embed ${_res_cpp} ${_res_args}
  DEPENDS krest-embed ${_res_deps}
  COMMENT "Embedding message catalogs")
add_library(krest_resources STATIC ${_res_cpp})
target_include_directories(krest_resources PUBLIC ${CMAKE_BINARY_DIR}/generated)
