# Front door of the TARN build. See README.md.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps build run test bench fuzz clean install

deps:
	@scripts/deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

run: build
	scripts/run.sh

install: build
	cmake --install build/release --prefix $(PREFIX)

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	scripts/fuzz.sh --brief

fuzz: deps
	scripts/fuzz.sh --seconds $(or $(FUZZ_SECONDS),60)

bench: build
	scripts/bench.sh

clean:
	rm -rf build
