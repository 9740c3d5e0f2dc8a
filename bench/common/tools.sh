# Sourced by the benchmark run scripts: the anchors that bench/setup provides.
#   $vips_bench     libvips in process, one thread (bench/native/vips_bench.c)
#   djpeg32 ARGS    32-bit djpeg (Debian i386 libjpeg-turbo), with its own libjpeg
#   pillow_bench    Pillow in process (bench/common/pillow_bench.py)
bench_tools=${WP_BUILD:?}/bench-tools
vips_bench=$bench_tools/vips_bench
djpeg32() {
  LD_LIBRARY_PATH=$bench_tools/i386/usr/lib/i386-linux-gnu "$bench_tools/i386/usr/bin/djpeg" "$@"
}
pillow_bench() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/pillow_bench.py" "$@"; }
