# Build, test and demo entry points of tolvar. Everything lands in folders
# of the project: R packages in .Rlib, CMake builds in build/.

R        ?= R
RSCRIPT  ?= Rscript
LIB      := $(CURDIR)/.Rlib
BUILD    := $(CURDIR)/build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
export R_LIBS := $(LIB)
export R_LIBS_USER := $(LIB)

.PHONY: all deps sysdeps core-test install r-test test sanitize demo check bench clean

all: install

# System tools the core's test suite needs (CMake, a C++ compiler, GoogleTest,
# LAPACK and BLAS).
sysdeps:
	@if ! command -v cmake >/dev/null 2>&1 || { [ ! -f /usr/include/gtest/gtest.h ] && [ ! -d /usr/src/googletest ]; } \
	    || ! ls /usr/lib/liblapack.so /usr/lib/*/liblapack.so 2>/dev/null | grep -q .; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake g++ libgtest-dev \
	      liblapack-dev libblas-dev >/dev/null; \
	  else \
	    echo "please install cmake, GoogleTest, LAPACK and BLAS (Debian: apt-get install cmake libgtest-dev liblapack-dev libblas-dev)"; exit 1; \
	  fi; \
	fi

# R packages needed to build and test, installed into .Rlib when missing.
deps: $(LIB)/.deps

$(LIB)/.deps: tools/install-deps.R
	$(RSCRIPT) tools/install-deps.R $(LIB) Rcpp testthat
	@touch $@

core-test: sysdeps
	cmake -S tests/core -B $(BUILD)/core -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/core -j $(JOBS)
	cd $(BUILD)/core && ctest --output-on-failure -j $(JOBS)

sanitize: sysdeps
	cmake -S tests/core -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cd $(BUILD)/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

install: deps
	@mkdir -p $(BUILD)
	MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --preclean --no-multiarch --library=$(LIB) . >$(BUILD)/install.log 2>&1 \
	  || { mkdir -p $(BUILD); cat $(BUILD)/install.log; exit 1; }
	@echo "tolvar installed into $(LIB)"

r-test: install
	NOT_CRAN=true $(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "tolvar", load_package = "installed", stop_on_failure = TRUE)'

test: core-test r-test

demo: install
	$(RSCRIPT) tools/demo.R

# R CMD check of the built tarball, in build/check (no PDF manual: that needs LaTeX).
check: deps
	@mkdir -p $(BUILD)/check
	cd $(BUILD)/check && rm -rf tolvar_*.tar.gz tolvar.Rcheck && $(R) CMD build --no-build-vignettes $(CURDIR) >/dev/null
	cd $(BUILD)/check && _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --no-manual tolvar_*.tar.gz; \
	  status=$$?; \
	  if [ $$status -ne 0 ] || grep -qE "(ERROR|WARNING)" tolvar.Rcheck/00check.log; then \
	    grep -E -A12 "(ERROR|WARNING)" tolvar.Rcheck/00check.log; exit 1; fi

# Comparison packages go into build/bench-lib; scikit-learn from Debian when
# root and python3 lacks it. BENCH_SHAPES=name,name limits the shapes.
bench: install
	-$(RSCRIPT) tools/install-deps.R $(BUILD)/bench-lib lars glmnet
	-@if [ -x /usr/bin/python3 ] && ! /usr/bin/python3 -c "import sklearn" 2>/dev/null && [ "$$(id -u)" = 0 ]; then \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-sklearn >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-sklearn >/dev/null; }; fi
	$(RSCRIPT) bench/bench.R
	TOLVAR_BENCH_LARGE=1 $(RSCRIPT) bench/tall.R

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
