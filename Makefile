# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing.
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
CMAKE_FLAGS ?=

# The configure and build lines, each written once:
#   $(call configure_in,<preset>,<folder>,<options>)   $(call build_in,<folder>,<targets>)
# The options are presets (CMakePresets.json), which also choose the generator; -B puts a preset's
# build in any folder. A folder configured earlier with another generator keeps it.
configure_in = cmake --preset $(1) $(call kept_generator,$(2)) -S . -B $(2) $(3) $(CMAKE_FLAGS)
kept_generator = $(if $(wildcard $(1)/CMakeCache.txt),-G '$(shell sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' $(1)/CMakeCache.txt)')
build_in = cmake --build $(1) -j $(JOBS)$(if $(2), --target $(2))

.PHONY: deps configure build run package test test-release test-package test-fast test-sanitize test-fuzz test-fuzz-sanitized test-web-windows bench soak \
        docs clean web serve-web

deps:
	@bash scripts/install-deps.sh

configure: deps
	$(call configure_in,release,$(BUILD))

build: configure
	$(call build_in,$(BUILD))

run: build
	./$(BUILD)/bin/numbrook

# The game alone as a Debian package, numbrook_<version>_<arch>.deb in the build folder, and the
# leaderboard server as numbrook-server_<version>_<arch>.deb.
package: configure
	$(call build_in,$(BUILD),numbrook numbrook_icons $(if $(filter ON,$(shell sed -n 's/^NUMBROOK_SERVER:BOOL=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)),numbrook-server))
	cd $(BUILD) && cpack -G DEB

# Every test, each once: the Release build runs those that cannot run under the sanitizers and the
# package checks, the sanitizer build runs all the others, then the fuzz targets it built beside
# them run for FUZZ_SECONDS each (default 60), then the web build is played in headless Chromium,
# and the Windows build is tested under Wine.
test: test-release test-package test-sanitize test-fuzz-sanitized test-web-windows

# The Release half of `make test`: the program, the benchmarks, and the tests labelled no-sanitize
# (real X servers, the system's decoders), without compiling the other tests a second time.
test-release: configure
	$(call build_in,$(BUILD),release_check)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L no-sanitize

# The engine installed from the Release build and used by a game of its own through find_package,
# pkg-config, add_subdirectory and FetchContent; the game's Debian package installed, run under
# Xvfb and removed (scripts/check-package.sh).
test-package: configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/check-package.sh

# Each test file compiled on its own, for the syntax only: a missing include that the unity
# batches hide. `make test` checks each test program's files in one unit instead.
.PHONY: check-test-files
check-test-files: configure
	$(call build_in,$(BUILD),test_files_alone)

# The whole suite in the Release build: the quick check while working.
test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The game's content does not depend on the compiler flags: the sanitizer build starts from the
# release build's, so the generator finds it up to date instead of rendering it all again. It is
# compiled with clang, which builds it unoptimised in half the time GCC takes, and whose warnings
# then count as well; ASAN_CC and ASAN_CXX name other compilers.
ASAN_CC  ?=
ASAN_CXX ?=
asan_compilers = $(if $(ASAN_CC),-DCMAKE_C_COMPILER=$(ASAN_CC)) $(if $(ASAN_CXX),-DCMAKE_CXX_COMPILER=$(ASAN_CXX))
test-sanitize: deps
	$(call configure_in,sanitize,$(ASAN),$(asan_compilers))
	@root=. && . scripts/lib/cross-build.sh && reuse_content $(BUILD) $(ASAN)
	$(call build_in,$(ASAN))
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	      ctest --output-on-failure -j $(JOBS) -LE no-sanitize

FUZZ_SECONDS ?= 60
test-fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/fuzz.sh

# The same targets from the sanitizer build, unoptimised and steered by coverage counters only:
# no third compile of the engine. `make test-fuzz` has the tree made for fuzzing longer.
test-fuzz-sanitized: test-sanitize
	FUZZ_TREE=$(abspath $(ASAN)) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/fuzz.sh

# The long soak: a seeded bot plays 10,000 whole games on the headless program (the normal test
# run plays 200).
SOAK_GAMES ?= 10000
# Its sixteen shards run side by side.
soak: build
	cd $(BUILD) && seq 0 15 | xargs -P $(JOBS) -I{} env NUMBROOK_SOAK_GAMES=$(SOAK_GAMES) \
	      SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy NUMBROOK_DATA_DIR=$(abspath $(BUILD))/bin \
	      ./bin/game_tests --gtest_brief=1 --gtest_filter='Shards/Soak.*/{}'

# The web build played in headless Chromium (tests/web): from a first visit through a game, a
# reload, offline and on a phone's screen, then the browser killed WEB_KILLS times while the
# game saves. The desktop program's frames are the reference for the browser's. The examples in
# TEST_WEB_EXAMPLES (empty: none) are built for the web too, unoptimised since that links three
# times faster, and each must start and draw in the browser.
WEB_KILLS ?= 5
TEST_WEB_EXAMPLES ?= brick_breaker drawing
.PHONY: test-web test-web-kills
test-web: web configure
	@$(MAKE) --no-print-directory web-browser-tests

# test-web's own steps, for a caller that built the site and configured the Release build.
.PHONY: web-browser-tests
web-browser-tests:
	$(call build_in,$(BUILD),numbrook xclose numbrook-server)
	$(if $(strip $(TEST_WEB_EXAMPLES)),EXAMPLES="$(TEST_WEB_EXAMPLES)" BUILD_TYPE=None \
	  SITES=$(abspath $(WEB_EXAMPLES)) JOBS=$(JOBS) bash scripts/web/examples.sh)
	WEB_KILLS=$(WEB_KILLS) WEB_EXAMPLES=$(if $(strip $(TEST_WEB_EXAMPLES)),$(abspath $(WEB_EXAMPLES))) \
	  bash scripts/web/test-web.sh $(BUILD) $(WEB)

# The kills alone, twenty of them.
test-web-kills: web
	WEB_KILLS=20 bash scripts/web/test-web.sh $(BUILD) $(WEB) tests/web/kills.test.mjs

bench: build
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && "$$b"; done

# The leaderboard server under a bounded load on 127.0.0.1 (tests/server/load.cpp): submissions a
# second, then the top ten and a player's rank at 1,000 requests a second with p50/p99, over
# BENCH_SERVER_PRELOAD stored runs, on SQLite; the replay of a real game by the rules is
# model_replay_bench's figure.
BENCH_SERVER_PRELOAD ?= 1000000
.PHONY: bench-server
bench-server: configure
	$(call build_in,$(BUILD),server_load model_replay_bench)
	./$(BUILD)/bin/server_load --preload $(BENCH_SERVER_PRELOAD) --seconds 120
	./$(BUILD)/bin/model_replay_bench

# The engine's reference, from its headers' comments, in build-docs/html/. Fails when a warning
# names the header of one of the classes an engine user looks up first.
DOCS_CHECKED = engine/Engine engine/CGR engine/Scene engine/Entity engine/Graphic engine/Screen \
  engine/graphics/Image engine/graphics/Spritemap engine/graphics/Text engine/graphics/Emitter \
  engine/Tween engine/Tweener engine/TweenType engine/tweens/VarTween engine/tweens/MultiVarTween \
  engine/tweens/NumTween engine/tweens/Alarm engine/tweens/TweenEvent engine/tweens/Ease \
  engine/input/Input engine/input/Key engine/input/Touch engine/input/Gesture engine/input/Joystick \
  engine/Mask engine/masks/Circle engine/masks/Grid engine/masks/Hitbox engine/masks/Masklist \
  engine/masks/Pixelmask engine/masks/Polygon engine/masks/SlopedGrid engine/storage/Data \
  engine/audio/Sfx engine/debug/Console platform/Lib platform/display/Stage \
  platform/display/DisplayObject platform/display/BitmapData platform/storage/SharedObject \
  platform/media/Sound platform/Assets platform/backend/HeadlessBackend
docs:
	@bash scripts/install-deps.sh doxygen
	rm -rf build-docs && mkdir -p build-docs && doxygen docs/Doxyfile
	@echo "docs: build-docs/html/index.html; $$(sort -u build-docs/warnings.log | wc -l) warnings in build-docs/warnings.log"
	@! printf '/%s.hpp:\n' $(DOCS_CHECKED) | grep -F -f - build-docs/warnings.log


# The game for browsers: a static site in build-web/ (its build tree in build-web-tree/), built
# with the libraries from Debian's sources (scripts/web/), and a server for it on this machine
# only.
WEB ?= build-web
web:
	SITE=$(abspath $(WEB)) BUILD=$(abspath $(BUILD)) JOBS=$(JOBS) bash scripts/web/build.sh

serve-web:
	python3 scripts/web/serve.py --root $(WEB)

# The leaderboard server with the web build on one origin, on this machine only. Its board is
# kept in $(BUILD)/board.db; NUMBROOK_DAILY_SECRET turns the daily board on.
SERVE_PORT ?= 8080
.PHONY: serve
serve: web configure
	$(call build_in,$(BUILD),numbrook-server)
	./$(BUILD)/bin/numbrook-server --listen 127.0.0.1:$(SERVE_PORT) --db sqlite:$(BUILD)/board.db \
	      --site $(WEB)

# The engine's gallery for browsers: the engine's web build installed into a prefix, then a site
# per example in build-web-examples/<name>/ and an index page linking them, their build trees in
# build-web-examples-tree/ (scripts/web/examples.sh).
# EXAMPLES="drawing sound" builds only those.
WEB_EXAMPLES ?= build-web-examples
.PHONY: web-examples
web-examples: web
	SITES=$(abspath $(WEB_EXAMPLES)) JOBS=$(JOBS) bash scripts/web/examples.sh

# The game for 64-bit Windows, cross-built with Debian's MinGW-w64 and the libraries built for it
# from Debian's sources (scripts/windows/): numbrook.exe and its content in build-windows/bin/.
WINDOWS ?= build-windows
.PHONY: windows
windows: configure
	$(call build_in,$(BUILD),content)
	TREE=$(abspath $(WINDOWS)) BUILD=$(abspath $(BUILD)) JOBS=$(JOBS) bash scripts/windows/build.sh

# The Windows game played under Wine in a real window under Xvfb: the journey of the Linux
# build's real-window test, each stage matched against the Linux build's frames, then
# WINDOWS_KILLS kills of the game while it saves (scripts/windows/journey.sh). Screenshots in
# build-windows/test-output/.
WINDOWS_KILLS ?= 5
.PHONY: test-windows-game test-windows-kills
test-windows-game: windows
	$(call build_in,$(BUILD),numbrook xclose)
	TREE=$(abspath $(WINDOWS)) BUILD=$(abspath $(BUILD)) KILLS=$(WINDOWS_KILLS) bash scripts/windows/journey.sh

# The kills alone, twenty of them.
test-windows-kills: windows
	$(call build_in,$(BUILD),xclose)
	TREE=$(abspath $(WINDOWS)) BUILD=$(abspath $(BUILD)) KILLS=20 bash scripts/windows/kills.sh

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz $(WEB) build-web-tree build-docs $(WEB_EXAMPLES) \
	       build-web-examples-tree $(WINDOWS)

# The game for 64-bit Windows as a portable zip and an NSIS installer, in $(WINDOWS)/
# (scripts/windows/package.sh; scripts/windows/check-package.sh checks both under Wine).
.PHONY: package-windows
package-windows: windows
	WINDOWS=$(abspath $(WINDOWS)) bash scripts/windows/package.sh

# The Windows build tested under Wine: its unit tests through CTest, the game played in a window
# under Xvfb and killed while it saves, its zip and installer used as a player and an
# administrator would, and the engine installed for Windows with a game and the gallery built
# against it.
.PHONY: test-windows test-windows-unit windows-all windows-unit-tests windows-game-and-packages \
        windows-engine-check
test-windows: test-windows-unit
	@$(MAKE) --no-print-directory windows-game-and-packages windows-engine-check

test-windows-unit: configure
	@$(MAKE) --no-print-directory windows-all windows-unit-tests

# test-windows' own steps, for a caller that configured the Release build.
windows-all:
	$(call build_in,$(BUILD),content numbrook-server)
	TREE=$(abspath $(WINDOWS)) BUILD=$(abspath $(BUILD)) JOBS=$(JOBS) TARGETS=all bash scripts/windows/build.sh
windows-unit-tests:
	JOBS=$(JOBS) bash scripts/windows/test.sh $(WINDOWS)
windows-game-and-packages:
	$(call build_in,$(BUILD),numbrook xclose)
	TREE=$(abspath $(WINDOWS)) BUILD=$(abspath $(BUILD)) KILLS=$(WINDOWS_KILLS) bash scripts/windows/journey.sh
	WINDOWS=$(abspath $(WINDOWS)) bash scripts/windows/check-package.sh
windows-engine-check:
	WINDOWS=$(abspath $(WINDOWS)) JOBS=$(JOBS) bash scripts/windows/check-engine.sh

# make test's last two stages, overlapped (scripts/idle-beside.sh): the browser tests and the
# Windows game's checks leave a core idle for a third of their time, waiting on frames, and the
# compiles of the Windows build and of the engine's Windows check fill it at idle priority
# (SCHED_IDLE), so the checks that time frames keep the cores they need. The engine's check then
# has a Wine prefix of its own. What both sides take from the Release build is built first, so
# that neither runs a build in that tree while the other does.
.PHONY: test-web-windows
test-web-windows: configure
	$(call build_in,$(BUILD),numbrook xclose content numbrook-server)
	bash scripts/idle-beside.sh "the Windows build" '$(MAKE) --no-print-directory windows-all' \
	  $(MAKE) --no-print-directory web web-browser-tests
	@$(MAKE) --no-print-directory windows-unit-tests
	bash scripts/idle-beside.sh "the engine's check for Windows" \
	  'WINEPREFIX=$(abspath $(WINDOWS))/engine-check/wine $(MAKE) --no-print-directory windows-engine-check' \
	  $(MAKE) --no-print-directory windows-game-and-packages
