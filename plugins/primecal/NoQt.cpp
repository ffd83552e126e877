// The plug-in's library is plain C++ and POSIX: the build stops if Qt's
// headers reach it.
#if __has_include(<QtCore/qglobal.h>) || __has_include(<qglobal.h>)
#error "the primecal library must not see Qt headers"
#endif
