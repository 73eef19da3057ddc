# Writes the built-in roots table from the public root list of the
# ca-certificates package: one PEM file per authority in ZIRI_DOSAR_RADACINI.
# Never the merged system bundle: local additions (a company proxy's
# authority, say) land there and must not be trusted for every user.
# Inputs: ZIRI_DOSAR_RADACINI, ZIRI_SABLON_RADACINI (radacini.cpp.in),
# ZIRI_IESIRE_RADACINI (the .cpp to write). Runs inside the build and with -P.
file(GLOB ziri_fisiere_radacini LIST_DIRECTORIES false "${ZIRI_DOSAR_RADACINI}/*.crt")
if(NOT ziri_fisiere_radacini)
  message(FATAL_ERROR "No public roots in ${ZIRI_DOSAR_RADACINI}: install the ca-certificates package "
                      "(its Mozilla set), or point ZIRI_DOSAR_RADACINI at such a folder.")
endif()
list(SORT ziri_fisiere_radacini)
set(ZIRI_RADACINI "")
foreach(f IN LISTS ziri_fisiere_radacini)
  file(READ "${f}" pem)
  if(NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${f} holds no PEM certificate")
  endif()
  string(STRIP "${pem}" pem)
  string(APPEND ZIRI_RADACINI "${pem}\n")
endforeach()
configure_file("${ZIRI_SABLON_RADACINI}" "${ZIRI_IESIRE_RADACINI}" @ONLY)
