# Build, test and demo entry points of tolvar. Everything lands in folders
# of the project: R packages in .Rlib, CMake builds in build/.

R        ?= R
RSCRIPT  ?= Rscript
LIB      := $(CURDIR)/.Rlib
BUILD    := $(CURDIR)/build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
export R_LIBS := $(LIB)
export R_LIBS_USER := $(LIB)

.PHONY: all deps sysdeps gmpdeps coredeps docdeps core-test install r-test test sanitize demo check bench clean fuzz fuzz-tools fuzz-coverage valgrind

all: install

# System tools the core's test suite needs (CMake, a C++ compiler, GoogleTest,
# LAPACK and BLAS), and what builds the vignette (knitr, rmarkdown, pandoc).
sysdeps: coredeps docdeps gmpdeps

coredeps:
	@if ! command -v cmake >/dev/null 2>&1 || { [ ! -f /usr/include/gtest/gtest.h ] && [ ! -d /usr/src/googletest ]; } \
	    || ! ls /usr/lib/liblapack.so /usr/lib/*/liblapack.so 2>/dev/null | grep -q .; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake g++ libgtest-dev \
	      liblapack-dev libblas-dev >/dev/null; \
	  else \
	    echo "please install cmake, GoogleTest, LAPACK and BLAS (Debian: apt-get install cmake libgtest-dev liblapack-dev libblas-dev)"; exit 1; \
	  fi; \
	fi

# The vignette's tools: from Debian's packages when root; otherwise the
# package is installed without its vignette (make check needs them).
VIGNETTE_TOOLS = $(RSCRIPT) -e 'quit(status = !(requireNamespace("knitr", quietly = TRUE) && \
                   requireNamespace("rmarkdown", quietly = TRUE) && rmarkdown::pandoc_available()))' >/dev/null 2>&1
docdeps:
	@if ! $(VIGNETTE_TOOLS); then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-knitr r-cran-rmarkdown pandoc >/dev/null; \
	  else \
	    echo "note: knitr, rmarkdown or pandoc is missing, so the vignette is not built" \
	         "(Debian: apt-get install r-cran-knitr r-cran-rmarkdown pandoc)"; \
	  fi; \
	fi

# gmp, for the lasso path in exact rational arithmetic of the R tests (they
# skip it when missing): from Debian's packages when root.
gmpdeps:
	@if ! $(RSCRIPT) -e 'quit(status = !requireNamespace("gmp", quietly = TRUE))' >/dev/null 2>&1 \
	    && [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-gmp >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-gmp >/dev/null; }; \
	fi

# R packages needed to build and test, installed into .Rlib when missing.
deps: $(LIB)/.deps

$(LIB)/.deps: tools/install-deps.R Makefile
	$(RSCRIPT) tools/install-deps.R $(LIB) Rcpp Matrix testthat processx future future.apply gmp
	@touch $@

core-test: coredeps
	cmake -S tests/core -B $(BUILD)/core -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/core -j $(JOBS)
	cd $(BUILD)/core && $(CORE_BLAS_ENV) ctest --output-on-failure -j $(JOBS)

sanitize: coredeps
	cmake -S tests/core -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cd $(BUILD)/sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Fuzzing of the core with libFuzzer (clang, from Debian's packages when
# missing): regression inputs first, then FUZZ_SECONDS of fuzzing.
FUZZ_SECONDS ?= 60
FUZZ_DIR     := $(BUILD)/fuzz
CORE_SOURCES  = $(wildcard src/linalg/*.cpp src/path/*.cpp src/problem/*.cpp src/solver/*.cpp src/cv/*.cpp src/fusion/*.cpp)
FUZZ_CXXFLAGS = -std=c++17 -g -O1 -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
                -Isrc -Itests/fuzz
# LAPACK and BLAS, for core sources that call them.
FUZZ_LIBS     = $(shell for l in lapack blas; do for d in /usr/lib /usr/lib/$$(gcc -print-multiarch 2>/dev/null); do \
                  [ -e $$d/lib$$l.so ] && echo -l$$l && break; done; done)

fuzz-tools:
	@if ! printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
	      | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null; \
	  else \
	    echo "please install clang and libFuzzer (Debian: apt-get install clang libclang-rt-dev)"; exit 1; \
	  fi; \
	fi

$(FUZZ_DIR)/fuzz_core: tests/fuzz/fuzz_core.cpp tests/fuzz/FuzzInput.h $(CORE_SOURCES) $(wildcard src/*/*.h) | fuzz-tools
	@mkdir -p $(FUZZ_DIR)
	clang++ $(FUZZ_CXXFLAGS) tests/fuzz/fuzz_core.cpp $(CORE_SOURCES) -o $@ $(FUZZ_LIBS)

fuzz: fuzz-tools $(FUZZ_DIR)/fuzz_core
	tests/fuzz/run.sh $(FUZZ_DIR)/fuzz_core $(FUZZ_SECONDS) $(FUZZ_DIR)

# The session of tests/valgrind/session.R under valgrind's memory checker: any
# invalid read or write, use of uninitialised memory or definitely lost block
# fails it (leaks of R itself, possibly lost or still reachable, are not errors).
VALGRIND_FLAGS ?= --error-exitcode=23 --leak-check=full --errors-for-leak-kinds=definite \
                  --show-leak-kinds=definite --track-origins=yes
valgrind: install
	@mkdir -p $(BUILD)
	@start=$$(date +%s); \
	$(R) -d "valgrind $(VALGRIND_FLAGS)" --vanilla --slave -f tests/valgrind/session.R >$(BUILD)/valgrind.log 2>&1; \
	status=$$?; echo "valgrind session: $$(( $$(date +%s) - start )) s, exit status $$status (log in $(BUILD)/valgrind.log)"; \
	grep -E "ERROR SUMMARY|definitely lost|session done" $(BUILD)/valgrind.log; exit $$status

# Line coverage of the core by the fuzzer's corpus (after make fuzz): the
# target rebuilt with clang's source coverage, run once over every input.
fuzz-coverage: fuzz-tools
	@mkdir -p $(FUZZ_DIR)/coverage
	clang++ -std=c++17 -g -O1 -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping -Isrc -Itests/fuzz \
	  tests/fuzz/fuzz_core.cpp $(CORE_SOURCES) -o $(FUZZ_DIR)/coverage/fuzz_core $(FUZZ_LIBS)
	cd $(FUZZ_DIR)/coverage && rm -f *.profraw && TOLVAR_FUZZ_FINDINGS=$(FUZZ_DIR)/coverage LLVM_PROFILE_FILE=run.profraw \
	  ./fuzz_core -runs=0 $(FUZZ_DIR)/corpus $(CURDIR)/tests/fuzz/corpus >/dev/null 2>&1; \
	  llvm-profdata merge -sparse run.profraw -o run.profdata && \
	  llvm-cov report ./fuzz_core -instr-profile=run.profdata $(addprefix $(CURDIR)/,$(CORE_SOURCES))

# The package is built into a tarball with its vignette (as R CMD build makes
# it for CRAN) and installed from it, so that vignette() finds it; this is
# redone only when a file the package is built from has changed.
PKG_SOURCES   := DESCRIPTION NAMESPACE .Rbuildignore \
                 $(shell find R src man vignettes data inst \( -name '*.o' -o -name '*.so' -o -name '*.dll' \) -prune \
                    -o -print 2>/dev/null)
INSTALL_STAMP := $(LIB)/tolvar/.installed-by-make

install: $(INSTALL_STAMP)

$(INSTALL_STAMP): $(PKG_SOURCES) | deps docdeps
	@mkdir -p $(BUILD)/pkg
	@rm -f $(BUILD)/pkg/tolvar_*.tar.gz
	@# R CMD build compiles in the source folder to build the vignette and then
	@# removes only the top folder's objects: objects of src/*/ left from an
	@# earlier build would be linked against changed headers.
	@find src -name '*.o' -delete; rm -f src/*.so
	@if $(VIGNETTE_TOOLS); then vignettes=; else vignettes=--no-build-vignettes; fi; \
	cd $(BUILD)/pkg && MAKEFLAGS=-j$(JOBS) $(R) CMD build --no-manual $$vignettes $(CURDIR) >$(BUILD)/install.log 2>&1 \
	  || { cat $(BUILD)/install.log; exit 1; }
	MAKEFLAGS=-j$(JOBS) $(R) CMD INSTALL --no-multiarch --library=$(LIB) $(BUILD)/pkg/tolvar_*.tar.gz \
	  >>$(BUILD)/install.log 2>&1 || { cat $(BUILD)/install.log; exit 1; }
	@touch $@
	@echo "tolvar installed into $(LIB)"

# BLAS=reference or BLAS=openblas runs R (and the core's tests) on that
# implementation of BLAS and LAPACK, from Debian's packages; by default they
# run on whatever BLAS R and the system have.
BLAS ?=
ifneq ($(BLAS),)
BLAS_DIR := $(shell tools/blas-dir.sh $(BLAS) $(BUILD)/blas)
ifeq ($(BLAS_DIR),)
$(error no folder for BLAS=$(BLAS))
endif
R_BLAS_ENV    = R_LD_LIBRARY_PATH=$(BLAS_DIR):$$($(RSCRIPT) --vanilla -e 'cat(Sys.getenv("R_LD_LIBRARY_PATH"))')
CORE_BLAS_ENV = LD_LIBRARY_PATH=$(BLAS_DIR)$${LD_LIBRARY_PATH:+:$$LD_LIBRARY_PATH}
endif
SHOW_BLAS = $(RSCRIPT) --vanilla -e 'cat("R runs on BLAS", extSoftVersion()[["BLAS"]], "and LAPACK", La_library(), "\n")'

r-test: install
	@$(R_BLAS_ENV) $(SHOW_BLAS)
	$(R_BLAS_ENV) NOT_CRAN=true $(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "tolvar", load_package = "installed", stop_on_failure = TRUE)'

test: core-test r-test

demo: install
	$(RSCRIPT) tools/demo.R

# R CMD check --as-cran of the built tarball, in build/check (no PDF manual:
# that needs LaTeX; qpdf, which checks the size of PDFs, from Debian's packages
# when root). It fails on any ERROR or WARNING, and on any NOTE but those of
# CHECK_NOTES: the installed size, the compiled code's use of std::cout and
# rand/srand (the classic entry points write on standard output and the clib
# fold generator uses the C library's generator), and those of the machine
# (a new submission, no Internet to check the clock); the incoming checks
# that need the Internet are off.
CHECK_NOTES = ^(installed package size|compiled code|CRAN incoming feasibility|for future file timestamps)$
# The check runs with every suggested package installed, as CRAN's does: with
# one missing, --as-cran looks its maintainer up in CRAN's web area, which a
# machine without Internet cannot reach. Installed into .Rlib when missing
# (best effort: the check says what is still missing), from Debian's packages
# first when root.
SUGGESTS = $(shell sed -n '/^Suggests:/,/^[A-Za-z]*:/p' DESCRIPTION | sed '1s/^Suggests://;$$d' | \
             tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$$')
checkdeps: deps
	-TOLVAR_DEBIAN_FIRST=1 $(RSCRIPT) tools/install-deps.R $(LIB) $(SUGGESTS)

check: sysdeps deps checkdeps
	@if ! command -v qpdf >/dev/null 2>&1 && [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq qpdf >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq qpdf >/dev/null; }; fi
	@mkdir -p $(BUILD)/check
	cd $(BUILD)/check && rm -rf tolvar_*.tar.gz tolvar.Rcheck && MAKEFLAGS=-j$(JOBS) $(R) CMD build $(CURDIR) >/dev/null
	cd $(BUILD)/check && MAKEFLAGS=-j$(JOBS) _R_CHECK_FORCE_SUGGESTS_=false \
	  _R_CHECK_CRAN_INCOMING_REMOTE_=false $(R) CMD check --as-cran --no-manual \
	  tolvar_*.tar.gz >check.out 2>&1; status=$$?; cat check.out; \
	  $(RSCRIPT) --vanilla $(CURDIR)/tools/check-log.R tolvar.Rcheck/00check.log "$(CHECK_NOTES)" && [ $$status -eq 0 ]

# Comparison packages go into build/bench-lib; scikit-learn from Debian when
# root and python3 lacks it. BENCH_SHAPES=name,name limits the shapes.
bench: install
	-$(RSCRIPT) tools/install-deps.R $(BUILD)/bench-lib lars glmnet genlasso
	-@if [ -x /usr/bin/python3 ] && ! /usr/bin/python3 -c "import sklearn" 2>/dev/null && [ "$$(id -u)" = 0 ]; then \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-sklearn >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-sklearn >/dev/null; }; fi
	$(RSCRIPT) bench/bench.R
	$(RSCRIPT) bench/kernels.R
	$(RSCRIPT) bench/rcost.R
	TOLVAR_BENCH_LARGE=1 $(RSCRIPT) bench/tall.R
	$(RSCRIPT) bench/tall_factor.R --out=$(BUILD)/tall-factor.md
	$(RSCRIPT) bench/models.R
	$(RSCRIPT) bench/sparse_gram.R 3

clean:
	rm -rf $(BUILD) src/*.o src/*/*.o src/*.so
