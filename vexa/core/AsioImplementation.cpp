// Asio's and Beast's compiled parts, built once here for every library and program that links vexa: the
// rest of the code uses them in their separate-compilation mode (BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION, set on vexa's targets), so each file that includes them no longer
// compiles their whole implementation again.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
