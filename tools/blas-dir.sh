#!/bin/sh
# Makes a folder $2/$1 holding libblas.so.3 and liblapack.so.3 of one BLAS and
# LAPACK of Debian's packages, and prints its path. Put first on R's library
# path (R_LD_LIBRARY_PATH: R's etc/ldpaths puts R's own folders before
# LD_LIBRARY_PATH) it makes R, and any program linked to them, run on it.
#   reference: the reference BLAS and LAPACK (libblas3, liblapack3)
#   openblas:  OpenBLAS with its own threads (libopenblas0-pthread)
# A missing package is installed when root; the system's choice of BLAS
# (Debian's alternatives, which favour a newly installed OpenBLAS) is kept.
set -eu
name=$1
root=$2
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=/usr/lib/$arch
case $name in
  reference)
    packages="libblas3 liblapack3"
    blas=$libdir/blas/libblas.so.3
    lapack=$libdir/lapack/liblapack.so.3 ;;
  openblas)
    packages=libopenblas0-pthread
    blas=$libdir/openblas-pthread/libblas.so.3
    lapack=$libdir/openblas-pthread/liblapack.so.3 ;;
  *)
    echo "BLAS must be reference or openblas, not '$name'" >&2
    exit 1 ;;
esac

if [ ! -e "$blas" ] || [ ! -e "$lapack" ]; then
  if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "the $name BLAS is not installed (Debian: apt-get install $packages)" >&2
    exit 1
  fi
  current() { update-alternatives --query "$1-$arch" 2>/dev/null | sed -n 's/^Value: //p'; }
  old_blas=$(current libblas.so.3)
  old_lapack=$(current liblapack.so.3)
  { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages; }; } >/dev/null 2>&1 || {
    echo "could not install $packages" >&2
    exit 1
  }
  for pair in "libblas.so.3 $old_blas" "liblapack.so.3 $old_lapack"; do
    set -- $pair
    if [ $# = 2 ] && [ "$(current "$1")" != "$2" ]; then
      update-alternatives --set "$1-$arch" "$2" >/dev/null 2>&1 || true
    fi
  done
fi

dir=$root/$name
mkdir -p "$dir"
ln -sf "$blas" "$dir/libblas.so.3"
ln -sf "$lapack" "$dir/liblapack.so.3"
echo "$dir"
