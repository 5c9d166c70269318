/* The C interface of the kovra engine plugin.
 *
 * A host loads libkovra.so (dlopen), looks up KOVRA_PLUGIN_ENTRY_SYMBOL and calls it for the
 * descriptor; from then on it drives every engine instance through the descriptor's slots. Every
 * record here is read and written by byte offset (little-endian, 8-byte pointers); the offsets are
 * checked at compile time at the end of this file. The header compiles as C99 and later and as
 * C++11 and later.
 *
 * ISO C has no conversion from dlsym's data pointer to a function pointer, and a cast draws a
 * warning under -pedantic. Store the result through the function pointer's address instead, which
 * compiles cleanly as C and as C++:
 *     QVKovraPluginEntryFn entry;
 *     *(void **)(&entry) = dlsym(library, KOVRA_PLUGIN_ENTRY_SYMBOL);
 *
 * A session: probe_game_dir (optional) -> create_instance -> start_instance -> tick once per host
 * frame with the elapsed seconds, reading get_frame / get_video_info / copy_page_text and pulling
 * render_audio in between, feeding input_event / send_command -> stop_instance -> destroy_instance.
 *
 * Time base:
 * - The engine runs 60 steps a second of game time. tick(instance, seconds) adds seconds (taken in
 *   0..0.25; a value that is not finite counts as 0) to what earlier ticks left over and runs the
 *   whole steps in it: 1/60 s a tick gives one step, 1/120 s a step every other tick; the fraction
 *   is carried to the next tick. A step runs KOVRA_COMMAND_FRAME_MULTIPLIER engine frames (8 while
 *   skipping is held). Time lost to a slow host is dropped, not caught up: a tick runs the frames
 *   of at most 15 steps, or one frame per input batch when more batches than that are queued.
 * - Input batches: the engine takes the input queued since the last tick one batch a frame.
 *   Pointer positions are queued by a pointer move, a relative motion, the pointer entering the
 *   view, a pointer button's press (before the press itself) and its release, the pointer leaving
 *   the view while a button is held (at the last position), and a touch's down, move and up. A
 *   position replaces one still at the end of the queue, except that a touch keeps all of its own.
 *   Everything else that input_event, text_input and send_command queue is a press: keys,
 *   gamepad buttons and axes, each character text_input takes, wheel steps, commands, what a
 *   button press or a touch up queues after its position; so is the click that auto-advance adds
 *   at a tick. A press that follows a position begins a new batch, so the position reaches the
 *   engine a frame before the press; presses with no position between them share one batch.
 * - A batch is the input of one frame, not a list of events: two presses of one kind in a batch
 *   count once (two Return presses, or "\n\n" to text_input, advance one line; two wheel steps
 *   scroll one), two window toggles cancel out, of two choices the later one counts, and a click
 *   and a cancel reach the game in the same frame. Presses meant to count one by one go on
 *   separate ticks; pointer button presses get a frame each, as each queues its position first.
 * - When the queue holds anything but pointer positions, the tick runs at least one frame per
 *   batch, also when no step is due and beyond the 15 steps: the time is borrowed from the
 *   following ticks, at most 0.25 s of it (frames beyond that are not paid back). Pointer positions
 *   alone get no frame of their own: they stay queued until a tick has a step due.
 * - Time spent paused is not kept.
 * - A tick waits for the engine to finish its steps, at most 1.5 s; it then returns
 *   KOVRA_TICK_RUNNING all the same and logs a "STEP_WAIT timeout" line. start_instance waits up
 *   to 20 s for the game's first frame (and then succeeds all the same), stop_instance up to 5 s
 *   for the engine thread to end.
 *
 * Sound (render_audio):
 * - Pull interleaved stereo 16-bit frames at the configured rate: for real-time play as many as the
 *   time ticked (rate / 60 a step), from any thread (an audio callback is fine).
 * - Music is decoded by a thread of its own that keeps one second ahead of the pulls. A pull that
 *   finds less decoded music than it asks for gets silence for the rest, and the music goes on
 *   from where it was: pulling faster than real time gives gaps. A tick that starts a track empties
 *   what was decoded; the new track's decoder needs a moment (a few milliseconds, more on a busy
 *   machine) before its first sound is there. An audio device's buffer hides that. A host that
 *   records the sound and wants the same samples on every run can see it: a pull that found
 *   neither music nor a sound effect consumed nothing (its frames are silence), and the state
 *   document's "audio_frames", the frames pulled while there was sound, does not rise; such a pull
 *   can be dropped and made again. After a tick after which "music_track" names another track, or
 *   after a pull that had sound (a game may play its track again when it ran out), pull one frame
 *   alone first, and while "audio_frames" stays, pull it again every 2 ms for up to 250 ms (music
 *   that has not come by then is missing or over). The document does not tell how much the
 *   decoder has handed over, nor whether the frame that counted held music or only a sound
 *   effect: when that frame needed waiting for, or a new track was named, pull the rest of the
 *   tick's frames 20 ms later. Sound effects are mixed as they are pulled and are never late.
 * - While muted (KOVRA_COMMAND_MUTE, start_muted) or suspended (KOVRA_LIFECYCLE_AUDIO_SUSPEND)
 *   a pull gives silence and the sound goes on; while paused it gives silence and stands still.
 *
 * Return conventions (KovraResult):
 * - A null instance is accepted everywhere and answered with a neutral value: KOVRA_FAILED (-1)
 *   for the slots that return a status, KOVRA_NOTHING (0) for get_frame, copy_page_text and
 *   copy_screenshot, nothing for the slots without a result; last_error(NULL) gives the calling
 *   thread's creation error.
 * - Copy slots return KOVRA_COPIED (1) when copied, KOVRA_NOTHING (0) when there is nothing to
 *   copy, KOVRA_BUFFER_TOO_SMALL (-2) when the buffer is null or too small (a text needs its length
 *   + 1 bytes, a screenshot width * height * 4), KOVRA_FAILED (-1) on failure. The text-layout
 *   export returns the JSON's length instead of KOVRA_COPIED.
 * - How large a buffer to offer: copy_screenshot writes the width and height even when it answers
 *   KOVRA_BUFFER_TOO_SMALL; qv_android_copy_text_layout_v1 with a null buffer returns the length.
 *   The other copy slots do not tell the length: offer a larger buffer (say twice as large) and
 *   call again. A page text, the probe's and describe_save's documents are a few KiB, the state
 *   document some tens of KiB.
 * - Pointers that may be null: the instance (see above), every buffer of a copy slot (answered as
 *   too small), copy_page_text's serial and second buffer, the text layout's sequence,
 *   create_instance's callbacks and every callback in them, QVKovraConfig's cache_root, game_id and
 *   options_json, get_frame's and get_video_info's record (then nothing is written). A null
 *   config fails create_instance.
 * - Every text handed out is UTF-8 and NUL-terminated, with no NUL before its end.
 * - The library owns every pointer it returns; the caller owns every buffer it passes.
 * - No slot ever lets a fault reach the host.
 *
 * Threads:
 * - The host calls the slots of one instance from one thread at a time.
 * - render_audio may run on the host's audio thread at the same time as any other slot of the
 *   same instance, also while a tick waits for the engine.
 * - probe_game_dir and describe_save need no instance; any thread may call them at any time.
 * - last_error(NULL) answers for the calling thread: ask on the thread that called create_instance.
 * - The host's log and event functions are called on the thread that runs the slot, and log lines
 *   also on the engine's own threads, possibly several at once.
 *
 * Pointer lifetimes:
 * - last_error: valid until a later last_error on the same instance finds a new text, a start or a
 *   tick fails, or the instance is destroyed; last_error(NULL) until the next failed
 *   create_instance on the same thread.
 * - FrameView.pixels: valid until the next start_instance, tick or destroy_instance.
 * - The tag, text, name and JSON passed to the host's callbacks: valid during the call only.
 * - The descriptor and its engine id and build tag: as long as the library is loaded.
 *
 * Unloading: destroy_instance ends the engine thread; a music decoder thread may outlive it until
 * its next hand-off of decoded sound (normally well under a second) and touches no host callback
 * after destroy_instance returned. The library is linked with -z nodelete: dlclose never unmaps
 * it, so a thread still running never finds its code gone, and a later dlopen gets the same
 * library with its state (the descriptor's address included) as before. */
#ifndef KOVRA_PLUGIN_H
#define KOVRA_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exported entry points, by name, for dlsym. */
#define KOVRA_PLUGIN_ENTRY_SYMBOL "qv_android_engine_plugin_v1"
#define KOVRA_COPY_TEXT_LAYOUT_SYMBOL "qv_android_copy_text_layout_v1"

/* What the descriptor holds. */
#define KOVRA_DESCRIPTOR_VERSION 2
#define KOVRA_ENGINE_ID "kovra"           /* also the tag of every log line */
#define KOVRA_BUILD_TAG "kovra-android-2"

/* Slot results; several names share a value where slots differ in what they mean. */
typedef enum KovraResult {
  KOVRA_OK = 0,                /* start_instance, flush_instance, send_command, set_option, ... */
  KOVRA_FAILED = -1,           /* failure, a refused argument or a null instance */
  KOVRA_COPIED = 1,            /* copy slots: copied, NUL-terminated */
  KOVRA_NOTHING = 0,           /* copy slots and get_frame: nothing to copy yet */
  KOVRA_BUFFER_TOO_SMALL = -2, /* copy slots: null or too small a buffer; nothing written */
  KOVRA_TICK_RUNNING = 1,      /* tick: the game goes on */
  KOVRA_TICK_ENDED = 0,        /* tick: the game has ended ("request_exit" is sent once) */
  KOVRA_PROBE_COMPLETE = 1,    /* probe_game_dir: every archive the game needs opens (see there) */
  KOVRA_PROBE_INCOMPLETE = -1, /* probe_game_dir: a game with files missing or broken */
  KOVRA_PROBE_NO_GAME = 0      /* probe_game_dir: no game (or a null, empty or non-UTF-8 path) */
} KovraResult;

/* Levels of the host's log function. */
typedef enum KovraLogLevel {
  KOVRA_LOG_INFO = 1,
  KOVRA_LOG_WARNING = 2, /* every message of the engine and the games */
  KOVRA_LOG_ERROR = 3    /* runtime faults and an engine that failed */
} KovraLogLevel;

/* The events sent through the host's event function, with their JSON payloads. */
#define KOVRA_EVENT_SCREENSHOT_READY "screenshot_ready" /* {"generation":N}: N screenshot requests */
#define KOVRA_EVENT_REQUEST_EXIT "request_exit"         /* {}: the game ended; sent once */
#define KOVRA_EVENT_NOTICE "notice"                     /* {"message":"..."}: a refused request */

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
  const char *game_id;      /* or null: "mirelo", "dravoli", "palvane" (any case); else detected */
  const char *options_json; /* or null: one JSON object of options */
  int32_t sample_rate;      /* audio output rate; below 1 means 48000 */
  int32_t reserved2[2];
  int32_t fps_limit;        /* frame publications per second; below 1 means no limit */
  int32_t reserved3;
  int32_t start_muted;      /* not 0: the instance starts muted */
} QVKovraConfig;

/* level: a KovraLogLevel; tag: KOVRA_ENGINE_ID. */
typedef void (*QVKovraLogFn)(void *user_data, int32_t level, const char *tag, const char *text);
/* name: one of the KOVRA_EVENT_ names; json: its payload. */
typedef void (*QVKovraEventFn)(void *user_data, const char *name, const char *json);

/* The host's callbacks, copied whole at create. */
typedef struct HostCallbacks {
  void *user_data;
  QVKovraLogFn log;     /* or null */
  QVKovraEventFn event; /* or null */
  void *reserved[3];    /* copied, never called */
} HostCallbacks;

/* InputEvent.kind, and the fields each kind reads. */
typedef enum KovraInputKind {
  KOVRA_INPUT_POINTER_MOVE = 0,       /* x, y */
  KOVRA_INPUT_TOUCH = 1,              /* action (KovraTouchPhase), x, y */
  KOVRA_INPUT_POINTER_BUTTON = 2,     /* code (KovraPointerButton), action (pressed), x, y */
  KOVRA_INPUT_WHEEL = 3,              /* code (KOVRA_WHEEL_VERTICAL), value (steps, + up), x */
  KOVRA_INPUT_KEY = 4,                /* code (USB HID usage, keyboard page), action (pressed) */
  KOVRA_INPUT_GAMEPAD_BUTTON = 5,     /* code, action (pressed) */
  KOVRA_INPUT_GAMEPAD_AXIS = 6,       /* code (KovraGamepadAxis), value in -1..1 */
  KOVRA_INPUT_COMMAND = 7,            /* code (KovraCommand), action (its argument) */
  KOVRA_INPUT_FOCUS = 8,              /* forgets a fractional wheel remainder */
  KOVRA_INPUT_POINTER_DELTA = 9,      /* x, y: relative motion */
  KOVRA_INPUT_POINTER_ENTER_LEAVE = 10 /* action (KovraPointerPresence), x, y */
} KovraInputKind;

/* InputEvent.action of buttons and keys. */
typedef enum KovraButtonAction {
  KOVRA_ACTION_RELEASED = 0,
  KOVRA_ACTION_PRESSED = 1 /* any value but 0 */
} KovraButtonAction;

/* InputEvent.action of KOVRA_INPUT_TOUCH. */
typedef enum KovraTouchPhase {
  KOVRA_TOUCH_DOWN = 1,
  KOVRA_TOUCH_MOVE = 2,
  KOVRA_TOUCH_CANCEL = 3,
  KOVRA_TOUCH_UP = 4 /* any value but the three above */
} KovraTouchPhase;

/* InputEvent.action of KOVRA_INPUT_POINTER_ENTER_LEAVE. */
typedef enum KovraPointerPresence {
  KOVRA_POINTER_LEAVE = 0, /* releases the held buttons at the last position */
  KOVRA_POINTER_ENTER = 1  /* any value but 0 */
} KovraPointerPresence;

/* InputEvent.code of KOVRA_INPUT_POINTER_BUTTON. */
typedef enum KovraPointerButton {
  KOVRA_BUTTON_PRIMARY = 1,      /* a click (any code but the two below) */
  KOVRA_BUTTON_TOGGLE_WINDOW = 2, /* hides or shows the message window */
  KOVRA_BUTTON_MENU = 3          /* cancel: opens the game's menu */
} KovraPointerButton;

/* InputEvent.code of KOVRA_INPUT_WHEEL; other codes are ignored. */
#define KOVRA_WHEEL_VERTICAL 0

/* InputEvent.code of KOVRA_INPUT_GAMEPAD_AXIS; other codes are ignored. */
typedef enum KovraGamepadAxis {
  KOVRA_AXIS_VERTICAL = 1,      /* <= -0.5 up, >= 0.5 down */
  KOVRA_AXIS_UP_TRIGGER = 4,    /* >= 0.5 up */
  KOVRA_AXIS_SKIP_TRIGGER = 5,  /* >= 0.5 skips while held */
  KOVRA_AXIS_VERTICAL_HAT = 16  /* as KOVRA_AXIS_VERTICAL */
} KovraGamepadAxis;

/* InputEvent.code of KOVRA_INPUT_KEY (USB HID usages of the keyboard page): Return and Keypad
 * Enter advance, Escape and Backspace cancel, Up Arrow and Page Up go up, Down Arrow and Page Down
 * down, Space toggles the message window, S skips to the next choice, Left and Right Control skip
 * while held, 1..9 and Keypad 1..9 pick a choice. Every other usage is ignored. */
#define KOVRA_KEY_S 0x16
#define KOVRA_KEY_1 0x1E /* 1..9: KOVRA_KEY_1 + 0..8 */
#define KOVRA_KEY_RETURN 0x28
#define KOVRA_KEY_ESCAPE 0x29
#define KOVRA_KEY_BACKSPACE 0x2A
#define KOVRA_KEY_SPACE 0x2C
#define KOVRA_KEY_PAGE_UP 0x4B
#define KOVRA_KEY_PAGE_DOWN 0x4E
#define KOVRA_KEY_DOWN 0x51
#define KOVRA_KEY_UP 0x52
#define KOVRA_KEY_KEYPAD_ENTER 0x58
#define KOVRA_KEY_KEYPAD_1 0x59 /* Keypad 1..9: KOVRA_KEY_KEYPAD_1 + 0..8 */
#define KOVRA_KEY_LEFT_CONTROL 0xE0
#define KOVRA_KEY_RIGHT_CONTROL 0xE4

/* InputEvent.code of KOVRA_INPUT_GAMEPAD_BUTTON (Android key codes): A, D-pad centre advance;
 * B, Start cancel; D-pad up, L1, L2 up; D-pad down down; X toggles the window; Y skips to the next
 * choice; R1, R2 skip while held. Codes 0..9 map as 0 advance, 1 and 7 cancel, 4 and 8 up, 9 down,
 * 2 window, 3 skip, 5 held. Every other code is ignored. */
#define KOVRA_GAMEPAD_DPAD_UP 19
#define KOVRA_GAMEPAD_DPAD_DOWN 20
#define KOVRA_GAMEPAD_DPAD_CENTER 23
#define KOVRA_GAMEPAD_A 96
#define KOVRA_GAMEPAD_B 97
#define KOVRA_GAMEPAD_X 99
#define KOVRA_GAMEPAD_Y 100
#define KOVRA_GAMEPAD_L1 102
#define KOVRA_GAMEPAD_R1 103
#define KOVRA_GAMEPAD_L2 104
#define KOVRA_GAMEPAD_R2 105
#define KOVRA_GAMEPAD_START 108

/* send_command codes (and KOVRA_INPUT_COMMAND codes). Every code returns KOVRA_OK unless said
 * otherwise; codes outside 1..22 (but KOVRA_COMMAND_MUTE_ALT) return KOVRA_FAILED. */
typedef enum KovraCommand {
  KOVRA_COMMAND_ADVANCE = 1,           /* a click: next line or page */
  KOVRA_COMMAND_MENU = 2,              /* cancel: opens or closes the game's menu */
  KOVRA_COMMAND_SKIP_TO_CHOICE = 3,    /* skips text up to the next choice; while skipping, stops */
  KOVRA_COMMAND_SKIP_HELD = 4,         /* argument not 0: skip as while a skip key is held */
  KOVRA_COMMAND_AUTO_MODE = 5,         /* auto-advance: negative toggles, else on when not 0 */
  KOVRA_COMMAND_AUTO_SPEED = 6,        /* auto-advance delay in per cent of normal, 10..1000 */
  KOVRA_COMMAND_TOGGLE_WINDOW = 7,     /* hides or shows the message window */
  KOVRA_COMMAND_UP = 8,                /* cursor up, or back through the text history */
  KOVRA_COMMAND_UP_ALT = 9,            /* the same as KOVRA_COMMAND_UP */
  KOVRA_COMMAND_DOWN = 10,             /* cursor down, or forward through the text history */
  KOVRA_COMMAND_CHOICE = 11,           /* picks choice 1..9; KOVRA_FAILED outside 1..9 */
  KOVRA_COMMAND_PREVIOUS_CHOICE = 12,  /* back to the last choice; KOVRA_FAILED and a "notice" when none */
  KOVRA_COMMAND_MENU_ALT = 13,         /* the same as KOVRA_COMMAND_MENU */
  KOVRA_COMMAND_MUTE = 14,             /* mutes the output: negative toggles, else on when not 0 */
  KOVRA_COMMAND_FPS_LIMIT = 15,        /* frame publications per second, 0..240; 0 none */
  KOVRA_COMMAND_SCREENSHOT = 16,       /* asks for a screenshot: "screenshot_ready" at the next tick */
  KOVRA_COMMAND_MUSIC_VOLUME = 17,     /* music volume in per mille, 0..1000 */
  KOVRA_COMMAND_SOUND_VOLUME = 18,     /* sound-effect volume in per mille, 0..1000 */
  KOVRA_COMMAND_NOTHING = 19,          /* accepted; changes nothing */
  KOVRA_COMMAND_FORCE_SKIP = 20,       /* skips text, also unread text; while skipping, stops */
  KOVRA_COMMAND_FRAME_MULTIPLIER = 21, /* engine frames per tick step, 1..16 (fast forward) */
  KOVRA_COMMAND_LEAVE = 22,            /* ends the game */
  KOVRA_COMMAND_MUTE_ALT = 999         /* the same as KOVRA_COMMAND_MUTE */
} KovraCommand;

/* lifecycle_event events; other values are ignored. */
typedef enum KovraLifecycleEvent {
  KOVRA_LIFECYCLE_RESUME = 1,        /* unpauses */
  KOVRA_LIFECYCLE_BACKGROUND = 2,    /* releases input, syncs the save files, writes the log, pauses */
  KOVRA_LIFECYCLE_PAUSE = 3,         /* releases input and pauses */
  KOVRA_LIFECYCLE_FOREGROUND = 4,    /* unpauses, as KOVRA_LIFECYCLE_RESUME */
  KOVRA_LIFECYCLE_NOTHING = 5,       /* accepted; changes nothing */
  KOVRA_LIFECYCLE_AUDIO_SUSPEND = 6, /* render_audio writes silence (the music runs on) */
  KOVRA_LIFECYCLE_AUDIO_RESUME = 7   /* render_audio plays again */
} KovraLifecycleEvent;

/* One host input. Coordinates are frame pixels, origin at the top left. */
typedef struct InputEvent {
  uint32_t kind; /* KovraInputKind */
  uint32_t code;
  int32_t action;
  float x;
  float y;
  float value;
} InputEvent;

/* FrameView.format */
#define KOVRA_FRAME_RGBA8 1 /* 4 bytes a pixel R, G, B, A (always 255), rows top first */

/* The published frame. The pixels are owned by the library and valid until the next
 * start_instance, tick or destroy_instance. */
typedef struct FrameView {
  const uint8_t *pixels;
  int32_t width;
  int32_t height;
  int32_t stride;      /* width * 4 */
  int32_t format;      /* KOVRA_FRAME_RGBA8 */
  uint64_t generation; /* rises only when a pixel or the size changed */
  uint64_t reserved[2];
} FrameView;

/* StatusInfo.size and StatusInfo.flags. get_video_info writes the whole record, size included; the
 * host need not fill anything in. */
#define KOVRA_STATUS_INFO_SIZE 72
#define KOVRA_STATUS_STARTED 8u /* start_instance succeeded */

typedef struct StatusInfo {
  uint32_t size;    /* KOVRA_STATUS_INFO_SIZE */
  int32_t running;  /* 1 started and not ended */
  int32_t paused;
  uint32_t flags;   /* KOVRA_STATUS_ flags */
  int32_t width;
  int32_t height;
  int32_t auto_mode;
  int32_t skip_mode;
  uint64_t engine_step; /* engine frames run so far */
  uint8_t reserved[32];
} StatusInfo;

typedef struct PluginDescriptor {
  uint64_t version;      /* KOVRA_DESCRIPTOR_VERSION */
  const char *engine_id; /* KOVRA_ENGINE_ID */
  const char *build_tag; /* KOVRA_BUILD_TAG */
  /* Always 1 and 1, and nothing more: the library never reads them. A host may check them with
   * the version before it trusts the slots. */
  uint32_t value_a;
  uint32_t value_b;
  /* 0: a KOVRA_PROBE_ status or KOVRA_BUFFER_TOO_SMALL; out gets a JSON document. Logs nothing.
   * KOVRA_PROBE_COMPLETE ("valid": true) means that each archive the game needs (and palvane's
   * program file) is there and opens as an archive. Nothing more is read: a complete directory may
   * still fail to start, for example when the glyph set KNJ_ALL.KNJ is missing from its archive
   * (each pack's "has_font" tells). Missing music never makes a directory incomplete
   * ("music_tracks" lists the tracks found).
   * unused is not read: pass NULL. */
  int32_t (*probe_game_dir)(const char *game_root, const void *unused, char *out, uint64_t capacity);
  /* 1: KOVRA_COPIED a JSON description, KOVRA_NOTHING not a bookmark file, or too small. */
  int32_t (*describe_save)(const uint8_t *data, uint64_t length, const char *metadata_json,
                           char *out, uint64_t capacity);
  /* 2: null on failure; last_error(NULL) on the same thread tells why. */
  QVKovraInstance *(*create_instance)(const QVKovraConfig *config, const HostCallbacks *callbacks);
  int32_t (*start_instance)(QVKovraInstance *instance);               /* 3: KOVRA_OK or KOVRA_FAILED */
  /* 4: KOVRA_TICK_ or KOVRA_FAILED; see "Time base" at the top of this file. */
  int32_t (*tick)(QVKovraInstance *instance, double seconds);
  void (*lifecycle_event)(QVKovraInstance *instance, uint32_t event); /* 5: KovraLifecycleEvent */
  int32_t (*flush_instance)(QVKovraInstance *instance); /* 6: syncs saves, writes the log file */
  void (*stop_instance)(QVKovraInstance *instance);     /* 7: ends the engine thread */
  void (*destroy_instance)(QVKovraInstance *instance);  /* 8: the handle is gone; see "Unloading" */
  int32_t (*get_frame)(QVKovraInstance *instance, FrameView *view); /* 9: KOVRA_COPIED or KOVRA_NOTHING */
  void *empty_10_12[3];
  /* 13: frames of interleaved stereo 16-bit at the configured rate (silence without an instance);
   * out holds frames * 2 samples; unused is not read: pass 0. See "Sound" at the top of this file. */
  void (*render_audio)(QVKovraInstance *instance, int16_t *out, uint64_t unused, int32_t frames);
  void (*input_event)(QVKovraInstance *instance, const InputEvent *event); /* 14 */
  /* 15: line feed advances, blank toggles the window, 1..9 pick a choice; others are skipped. */
  void (*text_input)(QVKovraInstance *instance, const char *text);
  void (*release_input)(QVKovraInstance *instance); /* 16: forgets held and queued input */
  int32_t (*send_command)(QVKovraInstance *instance, int32_t code, int32_t argument); /* 17: KovraCommand */
  /* 18: fps below 0 is ignored (KOVRA_OK); else KOVRA_COMMAND_FPS_LIMIT. unused1 and unused2 are
   * not read: pass 0. */
  int32_t (*set_fps_limit)(QVKovraInstance *instance, int32_t unused1, int32_t unused2, int32_t fps);
  void *empty_19_22[4];
  /* 23: the page text of the last click wait with its serial (rising); second buffer gets "". */
  int32_t (*copy_page_text)(QVKovraInstance *instance, uint64_t *serial, char *second,
                            uint64_t second_capacity, char *out, uint64_t capacity);
  void (*get_video_info)(QVKovraInstance *instance, StatusInfo *info); /* 24 */
  /* 25: the engine state document (JSON, schema "pellisket.engine_state.v1"). */
  int32_t (*copy_state_json)(QVKovraInstance *instance, char *out, uint64_t capacity);
  /* 26: RGBA bytes, no terminator; width and height are written in every case. */
  int32_t (*copy_screenshot)(QVKovraInstance *instance, uint8_t *out, uint64_t capacity,
                             int32_t *width, int32_t *height);
  /* 27: never null; "" when there is no error. Lifetime: see the top of this file. */
  const char *(*last_error)(QVKovraInstance *instance);
  /* 28: "auto_speed", "music_volume", "sound_volume" (each also with "kovra." before it),
   * "mute_audio", "text_layout_tracking", "master_volume" (no effect); KOVRA_FAILED for another
   * key or a value that does not parse. */
  int32_t (*set_option)(QVKovraInstance *instance, const char *key, const char *value);
  uint64_t end[2]; /* 0, 0 */
} PluginDescriptor;

/* The static descriptor; the same address on every call. */
const PluginDescriptor *qv_android_engine_plugin_v1(void);

/* The on-screen text layout as JSON: its length when copied (with a NUL) or when buffer is null,
 * KOVRA_NOTHING when there is none, KOVRA_BUFFER_TOO_SMALL when capacity is not above the length,
 * KOVRA_FAILED for a null instance or failure. *sequence (when given) receives the layout's
 * sequence number except on failure. */
int32_t qv_android_copy_text_layout_v1(QVKovraInstance *instance, uint64_t *sequence, char *buffer,
                                       uint64_t capacity);

/* The two exports as a host that loads the library with dlopen sees them. */
typedef const PluginDescriptor *(*QVKovraPluginEntryFn)(void);
typedef int32_t (*QVKovraCopyTextLayoutFn)(QVKovraInstance *instance, uint64_t *sequence, char *buffer,
                                           uint64_t capacity);

#ifdef __cplusplus
}
#endif

/* Layout checks. C before C11 has no static assertion of its own: a negative array size fails. */
#if defined(__cplusplus)
#define KOVRA_LAYOUT_CHECK(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KOVRA_LAYOUT_CHECK(cond, name) _Static_assert(cond, #name)
#else
#define KOVRA_LAYOUT_CHECK(cond, name) typedef char kovra_layout_check_##name[(cond) ? 1 : -1]
#endif

KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, game_root) == 8, config_game_root);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, save_root) == 16, config_save_root);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, cache_root) == 24, config_cache_root);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, game_id) == 56, config_game_id);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, options_json) == 64, config_options_json);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, sample_rate) == 72, config_sample_rate);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, fps_limit) == 84, config_fps_limit);
KOVRA_LAYOUT_CHECK(offsetof(QVKovraConfig, start_muted) == 92, config_start_muted);
KOVRA_LAYOUT_CHECK(sizeof(QVKovraConfig) == 96, config_size);
KOVRA_LAYOUT_CHECK(sizeof(HostCallbacks) == 48, callbacks_size);
KOVRA_LAYOUT_CHECK(offsetof(HostCallbacks, log) == 8, callbacks_log);
KOVRA_LAYOUT_CHECK(offsetof(HostCallbacks, event) == 16, callbacks_event);
KOVRA_LAYOUT_CHECK(sizeof(InputEvent) == 24, input_size);
KOVRA_LAYOUT_CHECK(offsetof(InputEvent, value) == 20, input_value);
KOVRA_LAYOUT_CHECK(sizeof(FrameView) == 48, frame_size);
KOVRA_LAYOUT_CHECK(offsetof(FrameView, generation) == 24, frame_generation);
KOVRA_LAYOUT_CHECK(sizeof(StatusInfo) == KOVRA_STATUS_INFO_SIZE, status_size);
KOVRA_LAYOUT_CHECK(offsetof(StatusInfo, engine_step) == 32, status_engine_step);
KOVRA_LAYOUT_CHECK(sizeof(PluginDescriptor) == 280, descriptor_size);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, probe_game_dir) == 32, slot_0);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, get_frame) == 32 + 8 * 9, slot_9);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, render_audio) == 32 + 8 * 13, slot_13);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, set_fps_limit) == 32 + 8 * 18, slot_18);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, copy_page_text) == 32 + 8 * 23, slot_23);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, set_option) == 32 + 8 * 28, slot_28);
KOVRA_LAYOUT_CHECK(offsetof(PluginDescriptor, end) == 264, end_words);

#undef KOVRA_LAYOUT_CHECK

#endif /* KOVRA_PLUGIN_H */
