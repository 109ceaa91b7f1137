# Set-up and the two everyday commands: `make demo` and `make check`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

# The Debian packages, one per line. `make demo` installs DEMO_DEBS alone:
# the build, the embedded SQLite engine and the user interface. `make check`
# also installs CHECK_DEBS: the database servers and their drivers, the test
# and benchmark libraries, an X session, and the package checks.
DEMO_DEBS := \
	binutils-mingw-w64-x86-64 \
	cmake \
	fonts-wqy-microhei \
	g++ \
	libcsv-dev \
	libicu-dev \
	libmimalloc-dev \
	libsodium-dev \
	libsqliteodbc \
	libsystemd-dev \
	libxcb1-dev \
	make \
	pkg-config \
	qt6-base-dev \
	qt6-l10n-tools \
	qt6-tools-dev \
	sqlite3 \
	tzdata \
	unixodbc \
	unixodbc-dev

CHECK_DEBS := \
	clang \
	dpkg-dev \
	file \
	googletest \
	libbenchmark-dev \
	libclang-rt-14-dev \
	libgmock-dev \
	libgtest-dev \
	libqt6sql6-odbc \
	libsqlite3-dev \
	lintian \
	locales-all \
	mariadb-server \
	odbc-mariadb \
	odbc-postgresql \
	openbox \
	postgresql \
	x11-utils \
	xdotool \
	xvfb

# The demo's build leaves out the tests and benchmarks, whose libraries it
# does not install; `make check` builds them into the same folder.
DEMO_CMAKE_FLAGS := -DBUILD_TESTING=OFF -DTOLVANE_BUILD_BENCH=OFF
CHECK_CMAKE_FLAGS := -DBUILD_TESTING=ON -DTOLVANE_BUILD_BENCH=ON

.PHONY: all deps deps-demo configure configure-demo build build-demo check check-sanitize soak demo package check-packages deps-packages screenshot bench bench-large fuzz-build fuzz clean

all: build

# Installs the Debian packages when run as root, else says what to install.
define install_debs
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=900 -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing Debian packages; run as root:"; \
	    echo "  apt-get install -y --no-install-recommends$$missing"; exit 1; \
	  fi; \
	fi
endef

deps-demo:
	$(call install_debs,$(DEMO_DEBS))

deps: deps-demo
	$(call install_debs,$(CHECK_DEBS))

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CHECK_CMAKE_FLAGS) $(CMAKE_FLAGS)

configure-demo: deps-demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DEMO_CMAKE_FLAGS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-demo: configure-demo
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again, in a build of its own with AddressSanitizer, LeakSanitizer
# and UBSan (unoptimised, which builds twice as fast); tests/support/lsan.supp
# is the one suppression file, read by every test. The load tests (label
# load) are left to make check and make soak: the fault tests already run
# real desks under the sanitizers. The benchmarks, which it does not run, are
# not built.
SANITIZE_BUILD ?= build-sanitize
check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(CHECK_CMAKE_FLAGS) -DTOLVANE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -LE load

# The load test at a busy hotel's size: 8 desks, 2,000 confirmations each, on
# every engine (make check runs 25 each).
soak: build
	$(BUILD)/tests/load/tolvane_load --desks 8 --runs 2000

demo: build-demo
	tools/demo.sh $(BUILD)

# The Debian packages libtolvane1, libtolvane-dev and tolvane-tools, in $(BUILD)/packages.
package: build
	cd $(BUILD) && cpack -G DEB

# The packages installed for real, run and purged in a throwaway Debian 12
# root that mmdebstrap makes from the Debian archive (as root; about 70 s,
# most of it downloading). The machine itself is not touched. CI runs it
# too (.ci/steps/45-debian-root.sh).
check-packages: package deps-packages
	tests/package/debian-root.sh $(BUILD)

deps-packages:
	$(call install_debs,mmdebstrap)

# The README's pictures: the scripted demo session and the desk board (in
# Chinese, every wakeup state, an open alert) on the offscreen platform.
screenshot: build-demo
	DISPLAY= tools/demo.sh $(BUILD)
	cp $(BUILD)/demo/frontdesk.png docs/frontdesk.png
	board/screenshot.sh $(BUILD) docs/deskboard.png

# Every benchmark program appends its goal lines to $(GOALS_OUT)
# (bench/GoalsOut.h), and each bench target ends with their one table
# (bench/goals-summary.sh). A program that fails does not stop the others;
# the target then fails after the table.
GOALS_OUT = $(abspath $(BUILD))/bench/goals.tsv
# $(1): the programs with their arguments, ';'-separated; $(2): the title.
define run_bench
	rm -f $(GOALS_OUT)
	cd $(BUILD)/bench && export TOLVANE_GOALS_OUT=$(GOALS_OUT) QT_QPA_PLATFORM=offscreen && rc=0 && \
	programs='$(1)' && IFS=';' && set -- $$programs && unset IFS && \
	for p in "$$@"; do echo "== $$p ($$(date +%T))"; $$p || { echo "== $$p failed"; rc=1; }; done; \
	echo "== done ($$(date +%T))"; sh $(CURDIR)/bench/goals-summary.sh $(GOALS_OUT) "$(2)" || rc=1; exit $$rc
endef

# The goals table first (tolvane_goals), then the benchmarks of single
# parts (the controller's about 90 s, the import's about 30 s and its
# memory at 1,000,000 rooms a minute, phonedb
# rows over 100,000 rows about 10 s).
bench: build
	$(call run_bench,./tolvane_goals;./tolvane_bench;./tolvane_ui_bench;./tolvane_dialog_bench;./tolvane_controller_bench;./tolvane_board_bench;./tolvane_import_bench;./tolvane_import_bench 1000000 --memory-only;./tolvane_rows_bench,make bench)

# The goals at 100,000 and 1,000,000 extensions (G2 is their growth), three
# rounds on every engine; phonedb rows over 1,000,000 rows.
bench-large: build
	$(call run_bench,./tolvane_goals --large;./tolvane_rows_bench 1000000,make bench-large)

# Fuzzers (libFuzzer, clang), in a build tree of their own: every
# tests/fuzz/<name>_fuzz.cpp, each run FUZZ_SECONDS on its seed corpus,
# FUZZ_PARALLEL at once. New inputs and crashes stay under $(FUZZ_BUILD)/fuzz-runs.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 600
FUZZ_PARALLEL ?= 2

# -O1 with line tables only builds twice as fast as -O2 -g on 2 cores, and
# still names file and line in a crash's stack.
FUZZ_OPT := -O1 -gline-tables-only -DNDEBUG
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(FUZZ_OPT)" \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(FUZZ_OPT)" -DTOLVANE_FUZZ=ON $(CHECK_CMAKE_FLAGS) \
	  -DTOLVANE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
