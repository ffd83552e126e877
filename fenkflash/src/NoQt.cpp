// The library is plain C++ and POSIX: the build stops if Qt's headers reach it.
#if __has_include(<QtCore/qglobal.h>) || __has_include(<qglobal.h>)
#error "fenkflash must not see Qt headers"
#endif
