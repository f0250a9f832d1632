# Front door of the TARN build. See README.md.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps build run test test-repeat tsan bench fuzz fuzz-brief fuzz-campaign clean install

deps:
	@scripts/deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build
	scripts/run.sh

install: build
	cmake --install build/release --prefix $(PREFIX)

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# Every test binary that needs no running service or broker, run REPEAT times
# in a row (default 20) and stopped at the first failure: a test that fails
# only now and then shows up here, not in a landing.
REPEAT ?= 20
test-repeat: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) -LE 'integration|kafka|fuzz' --repeat until-fail:$(REPEAT)

# The tests that run threads (the database, the server, the breeding pool,
# formula evaluation, the stream collector, peer-group analysis, and the
# service under load), built and run under ThreadSanitizer; any race fails the
# target. The Kafka tests stay out: the Kafka library's own broker threads
# crash inside ThreadSanitizer's allocator (a name lookup on connecting).
TSAN_TESTS ?= test_db test_server test_breed test_gp test_stream test_anomaly test_reliability_concurrent_load
tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_TSAN=ON
	cmake --build build/tsan -j $(JOBS) --target tarn $(TSAN_TESTS)
	scripts/tsan.sh build/tsan $(TSAN_TESTS)

# Every fuzz target for FUZZ_SECONDS (default 60) each; fuzz-brief replays the
# seed corpora and a short run of each (a clang build of its own).
fuzz: deps
	scripts/fuzz.sh --seconds $(or $(FUZZ_SECONDS),60)

fuzz-brief: deps
	scripts/fuzz.sh --brief

# A campaign: every target to FUZZ_RUNS executions (default 10^7), FUZZ_PARALLEL
# targets at a time (default all processors); the inputs that add edge
# coverage beyond the seeds are kept in fuzz/campaign/. FUZZ_TARGETS=a,b runs
# only the named targets.
FUZZ_RUNS ?= 10000000
FUZZ_PARALLEL ?= $(JOBS)
fuzz-campaign: deps
	scripts/fuzz.sh --runs $(FUZZ_RUNS) --parallel $(FUZZ_PARALLEL) --keep $(if $(FUZZ_TARGETS),--only $(FUZZ_TARGETS))

bench: build
	scripts/bench.sh

clean:
	rm -rf build
