# Images of the interface; globbed so a new image is compiled in without listing it here.
file(GLOB_RECURSE _image_files RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/*.png ${CMAKE_CURRENT_LIST_DIR}/*.svg
    ${CMAKE_CURRENT_LIST_DIR}/*.ico)
tarvio_resources(${_image_files})
