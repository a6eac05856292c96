# Read by cpack before it makes a package: the Maintainer field has no
# default, since the project has no address of its own.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGE_CONTACT)
  message(FATAL_ERROR "the package needs a Maintainer, \"Name <address>\": "
                      "make package MAINTAINER=\"...\", cpack -D CPACK_PACKAGE_CONTACT=\"...\" or configure with "
                      "-DKV_PACKAGE_MAINTAINER=\"...\"")
endif()
