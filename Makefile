# Lumora: `make run` starts the product, `make test` runs every test.
BUILD ?= build
JOBS ?= 2
export PATH := $(CURDIR)/node_modules/.bin:$(PATH)

.PHONY: run test deps web native windows bench clean

run: deps web native
	@bash scripts/run.sh

test: deps web native
	@bash scripts/test.sh

deps: node_modules/.installed
	@bash scripts/install-deps.sh

node_modules/.installed: package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

web: deps
	npm run build --silent

native: deps web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Lumora.exe for Windows, cross-compiled into build-win, embedding the whole
# site with the full content from the content step.
windows: deps web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) --target site -j $(JOBS)
	@LUMORA_SITE_DIR="$(CURDIR)/$(BUILD)/site" bash scripts/windows-host.sh build

bench: deps web native
	@bash scripts/bench.sh

clean:
	rm -rf $(BUILD) dist
