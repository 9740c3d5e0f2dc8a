/* libvips in process, as an anchor for the Windows benchmarks: the source is decoded into
 * memory first (not timed), then each case is timed around the call that makes its
 * pixels, with the operation cache off so that every run does the work. It runs on the
 * threads VIPS_CONCURRENCY names, and on one when that is not set.
 *   vips_bench SOURCE REPS CASE...
 * CASE is NAME:OP:W:H[:OUTFILE]; OP is one of
 *   shrink        vips_shrink by W/w and H/h
 *   resize        vips_resize to w x h (its default kernel, lanczos3)
 *   resize_cubic  vips_resize to w x h with the cubic kernel
 *   apply         vips_resize to w x h, then the result written to OUTFILE (PPM) and
 *                 flushed to the disk: the resample and the write of an apply, without
 *                 start-up and read
 * An OUTFILE on the other ops receives the result once, after the timed runs.
 * Prints "FIGURE NAME median_ms", "TIMES NAME ms..." and "THREADS NAME n" per case. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <vips/vips.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int cmp(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

/* The case's pixels, made in memory; NULL on failure. */
static VipsImage *run(VipsImage *in, const char *op, int w, int h) {
  VipsImage *out = NULL;
  const double sx = (double)w / in->Xsize, sy = (double)h / in->Ysize;
  int r;
  if (!strcmp(op, "shrink")) {
    r = vips_shrink(in, &out, 1.0 / sx, 1.0 / sy, NULL);
  } else if (!strcmp(op, "resize") || !strcmp(op, "apply")) {
    r = vips_resize(in, &out, sx, "vscale", sy, NULL);
  } else if (!strcmp(op, "resize_cubic")) {
    r = vips_resize(in, &out, sx, "vscale", sy, "kernel", VIPS_KERNEL_CUBIC, NULL);
  } else {
    fprintf(stderr, "unknown op %s\n", op);
    return NULL;
  }
  if (r) return NULL;
  VipsImage *mem = vips_image_copy_memory(out);
  g_object_unref(out);
  return mem;
}

/* The written file on the disk, as the module's own write is: 0 on success. */
static int flush_file(const char *path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  const int r = fsync(fd);
  close(fd);
  return r;
}

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
  if (argc < 4) {
    fprintf(stderr, "usage: vips_bench SOURCE REPS NAME:OP:W:H[:OUT]...\n");
    return 64;
  }
  if (!getenv("VIPS_CONCURRENCY")) vips_concurrency_set(1);
  vips_cache_set_max(0);
  VipsImage *file = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_RANDOM, NULL);
  if (!file) vips_error_exit(NULL);
  VipsImage *in = vips_image_copy_memory(file);
  g_object_unref(file);
  if (!in) vips_error_exit(NULL);
  const int reps = atoi(argv[2]) > 0 ? atoi(argv[2]) : 5;
  double *ms = malloc(sizeof(double) * reps);
  for (int a = 3; a < argc; ++a) {
    char spec[512], *save = NULL;
    snprintf(spec, sizeof spec, "%s", argv[a]);
    const char *name = strtok_r(spec, ":", &save);
    const char *op = strtok_r(NULL, ":", &save);
    const char *ws = strtok_r(NULL, ":", &save);
    const char *hs = strtok_r(NULL, ":", &save);
    const char *outfile = strtok_r(NULL, ":", &save);
    if (!name || !op || !ws || !hs) {
      fprintf(stderr, "bad case %s\n", argv[a]);
      return 64;
    }
    const int w = atoi(ws), h = atoi(hs);
    const int isApply = !strcmp(op, "apply");
    for (int i = -1; i < reps; ++i) {
      const double t0 = now_ms();
      VipsImage *out = run(in, op, w, h);
      if (!out || (isApply && (vips_image_write_to_file(out, outfile, NULL) || flush_file(outfile)))) {
        vips_error_exit(NULL);
      }
      const double t1 = now_ms();
      if (i >= 0) ms[i] = t1 - t0;
      if (i == reps - 1 && outfile && !isApply && vips_image_write_to_file(out, outfile, NULL)) {
        vips_error_exit(NULL);
      }
      g_object_unref(out);
    }
    qsort(ms, reps, sizeof(double), cmp);
    const double med = reps % 2 ? ms[reps / 2] : (ms[reps / 2 - 1] + ms[reps / 2]) / 2;
    printf("FIGURE %s %.2f\n", name, med);
    printf("TIMES %s", name);
    for (int i = 0; i < reps; ++i) printf(" %.3f", ms[i]);
    printf("\nTHREADS %s %d\n", name, vips_concurrency_get());
  }
  free(ms);
  g_object_unref(in);
  vips_shutdown();
  return 0;
}
