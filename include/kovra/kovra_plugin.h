/* The C interface of the kovra engine plugin. A host loads libkovra.so, calls
 * qv_android_engine_plugin_v1 for the descriptor and drives every engine instance through the
 * descriptor's slots. Every record here is read and written by byte offset (little-endian, 8-byte
 * pointers); the offsets are checked at compile time at the end of this file.
 *
 * Conventions of the slots: a null instance is accepted and answered with a neutral value (-1 for
 * the calls that report a status, 0 for get_frame, copy_page_text and copy_screenshot, nothing for
 * the calls without a result). Copy calls return 1 when copied, 0 when there is nothing to copy,
 * -2 when the caller's buffer is null or too small (a text needs its length + 1 bytes), -1 on
 * failure. Every text handed out is UTF-8 and NUL-terminated; the library owns every pointer it
 * returns, the caller owns every buffer it passes. No slot ever lets a fault reach the host. */
#ifndef KOVRA_PLUGIN_H
#define KOVRA_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One engine instance; made by create_instance, freed by destroy_instance. */
typedef struct QVKovraInstance QVKovraInstance;

/* The configuration create_instance reads (and keeps no pointer into). Fields not named are not
 * read. */
typedef struct QVKovraConfig {
  uint64_t reserved0;
  const char *game_root;    /* required, absolute: the game's files */
  const char *save_root;    /* required, absolute: bookmark files; created when missing */
  const char *cache_root;   /* or null: where "kovra_log.log" is written */
  uint64_t reserved1[3];
  const char *game_id;      /* or null: "mirelo", "dravoli", "palvane", ...; else detected */
  const char *options_json; /* or null: one JSON object of options */
  int32_t sample_rate;      /* audio output rate; below 1 means 48000 */
  int32_t reserved2[2];
  int32_t fps_limit;        /* frame publications per second; below 1 means no limit */
  int32_t reserved3;
  int32_t start_muted;      /* not 0: the instance starts muted */
} QVKovraConfig;

typedef void (*QVKovraLogFn)(void *user_data, int32_t level, const char *tag, const char *text);
typedef void (*QVKovraEventFn)(void *user_data, const char *name, const char *json);

/* The host's callbacks, copied whole at create. Log levels: 1 information, 2 warning, 3 error.
 * Both functions may be called on the engine's own thread as well as on the calling thread. */
typedef struct HostCallbacks {
  void *user_data;
  QVKovraLogFn log;     /* or null */
  QVKovraEventFn event; /* or null: "screenshot_ready", "request_exit", "notice" */
  void *reserved[3];    /* copied, never called */
} HostCallbacks;

/* One host input. kind: 0 pointer move, 1 touch, 2 pointer button, 3 wheel, 4 key (USB HID usage),
 * 5 gamepad button, 6 gamepad axis, 7 command, 8 focus, 9 relative pointer motion, 10 pointer
 * enter (action not 0) or leave (action 0). Coordinates are frame pixels. */
typedef struct InputEvent {
  uint32_t kind;
  uint32_t code;
  int32_t action;
  float x;
  float y;
  float value;
} InputEvent;

/* The published frame: RGBA bytes owned by the library, valid until the next start_instance, tick
 * or destroy_instance. */
typedef struct FrameView {
  const uint8_t *pixels;
  int32_t width;
  int32_t height;
  int32_t stride; /* width * 4 */
  int32_t format; /* 1: RGBA, 8 bits a channel */
  uint64_t generation;
  uint64_t reserved[2];
} FrameView;

typedef struct StatusInfo {
  uint32_t size; /* 72 */
  int32_t running;
  int32_t paused;
  uint32_t flags; /* 8 when the instance was started */
  int32_t width;
  int32_t height;
  int32_t auto_mode;
  int32_t skip_mode;
  uint64_t engine_step;
  uint8_t reserved[32];
} StatusInfo;

typedef struct PluginDescriptor {
  uint64_t version;      /* 2 */
  const char *engine_id; /* "kovra" */
  const char *build_tag; /* "kovra-android-2" */
  uint32_t value_a;      /* 1 */
  uint32_t value_b;      /* 1 */
  /* 0: 1 a game found and complete, -1 found but incomplete, 0 none (or a bad path), -2 buffer. */
  int32_t (*probe_game_dir)(const char *game_root, const void *unused, char *out, uint64_t capacity);
  /* 1: 1 described, 0 not a bookmark file, -2 buffer. */
  int32_t (*describe_save)(const uint8_t *data, uint64_t length, const char *metadata_json,
                           char *out, uint64_t capacity);
  /* 2: null on failure; last_error(NULL) on the same thread tells why. */
  QVKovraInstance *(*create_instance)(const QVKovraConfig *config, const HostCallbacks *callbacks);
  int32_t (*start_instance)(QVKovraInstance *instance);            /* 3: 0 started, -1 failed */
  int32_t (*tick)(QVKovraInstance *instance, double seconds);      /* 4: 1 running, 0 ended, -1 failed */
  void (*lifecycle_event)(QVKovraInstance *instance, uint32_t event); /* 5 */
  int32_t (*flush_instance)(QVKovraInstance *instance);            /* 6 */
  void (*stop_instance)(QVKovraInstance *instance);                /* 7 */
  void (*destroy_instance)(QVKovraInstance *instance);             /* 8 */
  int32_t (*get_frame)(QVKovraInstance *instance, FrameView *view); /* 9: 1 filled, 0 no frame */
  void *empty_10_12[3];
  /* 13: interleaved stereo 16-bit; may run on the host's audio thread during any other slot. */
  void (*render_audio)(QVKovraInstance *instance, int16_t *out, uint64_t unused, int32_t frames);
  void (*input_event)(QVKovraInstance *instance, const InputEvent *event); /* 14 */
  void (*text_input)(QVKovraInstance *instance, const char *text);         /* 15 */
  void (*release_input)(QVKovraInstance *instance);                        /* 16 */
  int32_t (*send_command)(QVKovraInstance *instance, int32_t code, int32_t argument); /* 17 */
  int32_t (*set_fps_limit)(QVKovraInstance *instance, int32_t unused1, int32_t unused2,
                           int32_t fps); /* 18 */
  void *empty_19_22[4];
  /* 23: the page text of the last click wait with its serial; second buffer gets "". */
  int32_t (*copy_page_text)(QVKovraInstance *instance, uint64_t *serial, char *second,
                            uint64_t second_capacity, char *out, uint64_t capacity);
  void (*get_video_info)(QVKovraInstance *instance, StatusInfo *info); /* 24 */
  int32_t (*copy_state_json)(QVKovraInstance *instance, char *out, uint64_t capacity); /* 25 */
  /* 26: RGBA bytes, no terminator; width and height are written in every case. */
  int32_t (*copy_screenshot)(QVKovraInstance *instance, uint8_t *out, uint64_t capacity,
                             int32_t *width, int32_t *height);
  /* 27: never null; with a null instance the calling thread's last creation error. */
  const char *(*last_error)(QVKovraInstance *instance);
  int32_t (*set_option)(QVKovraInstance *instance, const char *key, const char *value); /* 28 */
  uint64_t end[2]; /* 0, 0 */
} PluginDescriptor;

/* The static descriptor; the same address on every call. */
const PluginDescriptor *qv_android_engine_plugin_v1(void);

/* The on-screen text layout as JSON: its length when copied (with a NUL) or when buffer is null, 0
 * when there is none, -2 when capacity is not above the length, -1 for a null instance or failure.
 * *sequence (when given) receives the layout's sequence number except on failure. */
int32_t qv_android_copy_text_layout_v1(QVKovraInstance *instance, uint64_t *sequence, char *buffer,
                                       uint64_t capacity);

#ifdef __cplusplus
}
#define KOVRA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KOVRA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, game_root) == 8, "game_root");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, save_root) == 16, "save_root");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, cache_root) == 24, "cache_root");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, game_id) == 56, "game_id");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, options_json) == 64, "options_json");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, sample_rate) == 72, "sample_rate");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, fps_limit) == 84, "fps_limit");
KOVRA_STATIC_ASSERT(offsetof(QVKovraConfig, start_muted) == 92, "start_muted");
KOVRA_STATIC_ASSERT(sizeof(QVKovraConfig) == 96, "QVKovraConfig size");
KOVRA_STATIC_ASSERT(sizeof(HostCallbacks) == 48, "HostCallbacks size");
KOVRA_STATIC_ASSERT(offsetof(HostCallbacks, log) == 8, "log");
KOVRA_STATIC_ASSERT(offsetof(HostCallbacks, event) == 16, "event");
KOVRA_STATIC_ASSERT(sizeof(InputEvent) == 24, "InputEvent size");
KOVRA_STATIC_ASSERT(offsetof(InputEvent, value) == 20, "value");
KOVRA_STATIC_ASSERT(sizeof(FrameView) == 48, "FrameView size");
KOVRA_STATIC_ASSERT(offsetof(FrameView, generation) == 24, "generation");
KOVRA_STATIC_ASSERT(sizeof(StatusInfo) == 72, "StatusInfo size");
KOVRA_STATIC_ASSERT(offsetof(StatusInfo, engine_step) == 32, "engine_step");
KOVRA_STATIC_ASSERT(sizeof(PluginDescriptor) == 280, "PluginDescriptor size");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, probe_game_dir) == 32, "slot 0");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, get_frame) == 32 + 8 * 9, "slot 9");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, render_audio) == 32 + 8 * 13, "slot 13");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, set_fps_limit) == 32 + 8 * 18, "slot 18");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, copy_page_text) == 32 + 8 * 23, "slot 23");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, set_option) == 32 + 8 * 28, "slot 28");
KOVRA_STATIC_ASSERT(offsetof(PluginDescriptor, end) == 264, "end words");

#undef KOVRA_STATIC_ASSERT

#endif /* KOVRA_PLUGIN_H */
