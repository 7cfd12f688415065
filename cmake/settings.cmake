# Settings fixed at build time. Every value can be overridden with -D on the
# cmake command line; the defaults are the platform's public addresses.
set(KREST_PROD_BROKER_URL "https://krest.cloud.arvenna.example" CACHE STRING "Service backend, production")
set(KREST_PROD_RES_CTRL_URL "https://resource-controller.cloud.arvenna.example" CACHE STRING "Resource controller, production")
set(KREST_PROD_CATALOG_URL "https://globalcatalog.cloud.arvenna.example" CACHE STRING "Global catalog, production")
set(KREST_PROD_TAGGING_URL "https://tags.global-search-tagging.cloud.arvenna.example" CACHE STRING "Tagging service, production")
set(KREST_TEST_BROKER_URL "https://krest.test.cloud.arvenna.example" CACHE STRING "Service backend, test")
set(KREST_TEST_RES_CTRL_URL "https://resource-controller.test.cloud.arvenna.example" CACHE STRING "Resource controller, test")
set(KREST_TEST_CATALOG_URL "https://globalcatalog.test.cloud.arvenna.example" CACHE STRING "Global catalog, test")
set(KREST_TEST_TAGGING_URL "https://tags.global-search-tagging.test.cloud.arvenna.example" CACHE STRING "Tagging service, test")
set(KREST_TEST_DOMAIN "test.cloud.arvenna.example" CACHE STRING "Text by which a test API endpoint is recognised")
set(KREST_DOCKER_NOTARY_URL "https://notary.docker.io" CACHE STRING "Public Docker Notary trust server")
set(KREST_REGISTRY_DOMAIN "registry.arvenna.example" CACHE STRING "Domain of the container registry's regional hosts")
# The only recipient of every registration file. The default is a development
# key whose private half the tests hold; production builds pass the service's key.
set(KREST_SERVICE_ENCRYPTION_KEY "${CMAKE_SOURCE_DIR}/keys/service-dev.public.asc" CACHE FILEPATH
    "Armoured OpenPGP public key of the service, compiled in")
set(KREST_IAM_CLIENT_ID "zp" CACHE STRING "Identity client identifier of the host CLI")
set(KREST_IAM_CLIENT_SECRET "zp" CACHE STRING "Identity client secret of the host CLI")

file(READ "${KREST_SERVICE_ENCRYPTION_KEY}" KREST_SERVICE_ENCRYPTION_KEY_TEXT)
if(NOT KREST_SERVICE_ENCRYPTION_KEY_TEXT MATCHES "^-----BEGIN PGP PUBLIC KEY BLOCK-----")
  message(FATAL_ERROR "${KREST_SERVICE_ENCRYPTION_KEY} is not an armoured OpenPGP public key")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KREST_SERVICE_ENCRYPTION_KEY}")

configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.h.in ${CMAKE_BINARY_DIR}/generated/krest/settings.h @ONLY)
add_library(krest_settings INTERFACE)
target_include_directories(krest_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
