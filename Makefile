# Set-up and the two everyday commands: `make demo` and `make check`.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

DEBS := cmake g++ make pkg-config tzdata \
        unixodbc unixodbc-dev libsqliteodbc sqlite3 odbc-postgresql postgresql odbc-mariadb mariadb-server \
        qt6-base-dev fonts-wqy-microhei binutils-mingw-w64-x86-64 libsodium-dev libcsv-dev \
        googletest libgtest-dev libgmock-dev libbenchmark-dev \
        xvfb xdotool openbox x11-utils locales-all

.PHONY: all deps configure build check check-sanitize demo screenshot bench clean

all: build

# Installs the Debian packages when run as root, else says what to install.
deps:
	@missing=""; \
	for p in $(DEBS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing Debian packages; run as root:"; \
	    echo "  apt-get install -y --no-install-recommends$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again, in a build of its own with AddressSanitizer, LeakSanitizer
# and UBSan (unoptimised, which builds twice as fast); tests/support/lsan.supp
# is the one suppression file, read by every test.
SANITIZE_BUILD ?= build-sanitize
check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	tools/demo.sh $(BUILD)

# The README's picture: the scripted demo session on the offscreen platform.
screenshot: build
	DISPLAY= tools/demo.sh $(BUILD)
	cp $(BUILD)/demo/frontdesk.png docs/frontdesk.png

bench: build
	cd $(BUILD)/bench && ./tolvane_bench && QT_QPA_PLATFORM=offscreen ./tolvane_ui_bench && QT_QPA_PLATFORM=offscreen ./tolvane_dialog_bench

clean:
	rm -rf $(BUILD)
