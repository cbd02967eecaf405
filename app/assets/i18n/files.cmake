# One file per locale; globbed so a newly added locale is compiled in without listing it here.
file(GLOB _i18n_files RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/*.json)
tarvio_resources(${_i18n_files})
