// The compiled code of tolvar lives in the subfolders of src/, compiled into
// one library by Makevars: host/ holds the .Call entry points and the R
// conversions, on top of the plain C++ core in solver/, path/, linalg/, cv/
// and fusion/, which never sees an R header. R's package checks expect a
// source file at this level; this one holds nothing else.
namespace
{
[[maybe_unused]] constexpr int layoutOnly = 0;
}
