"""One computer's screen: an Xvfb server, seen and driven from outside.

Reading goes through libX11 with ctypes (window list, titles, geometry,
pixels, screenshots), so a probe costs a round trip to the server and can be
polled every few milliseconds. Input goes through xdotool (XTEST), as a
player's mouse and keyboard would.
"""

import ctypes
import ctypes.util
import os
import struct
import subprocess
import threading
import zlib

_x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')

_libc = ctypes.CDLL(None, use_errno=True)
_CLONE_NEWNET = 0x40000000

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class _XImage(ctypes.Structure):
    _fields_ = [
        ('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
        ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)),
        ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
        ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
        ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int),
        ('bits_per_pixel', ctypes.c_int), ('red_mask', ctypes.c_ulong),
        ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong),
        ('obdata', ctypes.c_void_p),
        ('create_image', ctypes.c_void_p), ('destroy_image', ctypes.c_void_p),
        ('get_pixel', ctypes.c_void_p), ('put_pixel', ctypes.c_void_p),
        ('sub_image', ctypes.c_void_p), ('add_pixel', ctypes.c_void_p),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int),
        ('height', ctypes.c_int), ('border_width', ctypes.c_int), ('depth', ctypes.c_int),
        ('visual', ctypes.c_void_p), ('root', Window), ('class_', ctypes.c_int),
        ('bit_gravity', ctypes.c_int), ('win_gravity', ctypes.c_int),
        ('backing_store', ctypes.c_int), ('backing_planes', ctypes.c_ulong),
        ('backing_pixel', ctypes.c_ulong), ('save_under', ctypes.c_int),
        ('colormap', ctypes.c_ulong), ('map_installed', ctypes.c_int),
        ('map_state', ctypes.c_int), ('all_event_masks', ctypes.c_long),
        ('your_event_mask', ctypes.c_long), ('do_not_propagate_mask', ctypes.c_long),
        ('override_redirect', ctypes.c_int), ('screen', ctypes.c_void_p),
    ]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_DestroyImage = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSetErrorHandler.argtypes = [_ErrorHandler]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]

_IS_VIEWABLE = 2
_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF

# Windows vanish between listing and asking about them: an X error then only
# means "gone", never the end of the test (Xlib's default handler exits).
_x_errors = []


@_ErrorHandler
def _on_x_error(_display, _event):
    _x_errors.append(1)
    return 0


_x11.XSetErrorHandler(_on_x_error)


class WindowInfo:
    """A mapped top-level window as the X server holds it."""

    def __init__(self, wid, title, x, y, width, height, override_redirect):
        self.id = wid
        self.title = title
        self.x, self.y, self.width, self.height = x, y, width, height
        self.override_redirect = override_redirect

    def __repr__(self):
        return '<window 0x%x %r %dx%d+%d+%d>' % (self.id, self.title, self.width, self.height, self.x, self.y)


class Image:
    """Pixels of a window part as rows of (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def save_png(self, path):
        raw = bytearray()
        stride = self.width * 3
        for y in range(self.height):
            raw.append(0)
            raw += self.rgb[y * stride:(y + 1) * stride]

        def chunk(kind, data):
            body = kind + data
            return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
                    + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


def _in_netns(netns, action):
    """Runs action() on a thread that has entered the network namespace, so
    the sockets it opens belong there; returns its result."""
    result = {}

    def work():
        fd = os.open('/var/run/netns/' + netns, os.O_RDONLY)
        try:
            if _libc.setns(fd, _CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), 'setns into ' + netns)
            result['value'] = action()
        except Exception as e:  # noqa: BLE001 - raised again on the caller's thread
            result['error'] = e
        finally:
            os.close(fd)
    thread = threading.Thread(target=work)
    thread.start()
    thread.join()
    if 'error' in result:
        raise result['error']
    return result['value']


class Screen:
    """An Xvfb display of its own, inside a computer's network namespace.

    The server listens on an abstract socket only, and abstract sockets
    belong to a network namespace: no file in /tmp, no display number that
    another X server on this machine could take over or share. Every client
    therefore connects from inside the namespace: the program, and this
    test's own connection and tools, which enter it.
    """

    def __init__(self, netns, log_path, width=1280, height=1024):
        self.netns = netns
        read_fd, write_fd = os.pipe()
        with open(log_path, 'wb') as log:
            self.process = subprocess.Popen(
                ['ip', 'netns', 'exec', netns, 'Xvfb', '-displayfd', str(write_fd),
                 '-screen', '0', '%dx%dx24' % (width, height), '-nolisten', 'tcp',
                 '-nolisten', 'unix', '-noreset'],
                pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_fd)
        number = b''
        with os.fdopen(read_fd, 'rb') as pipe:
            while not number.endswith(b'\n'):
                byte = pipe.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            raise RuntimeError('Xvfb did not start (see %s)' % log_path)
        self.display = ':' + number.decode().strip()
        self._dpy = _in_netns(netns, lambda: _x11.XOpenDisplay(self.display.encode()))
        if not self._dpy:
            raise RuntimeError('cannot open display %s' % self.display)
        self._root = _x11.XDefaultRootWindow(self._dpy)
        self._atoms = {}

    def run_tool(self, args, **kwargs):
        """Runs an X tool (xdotool, xclip) against this display."""
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(['nsenter', '--net=/var/run/netns/' + self.netns] + args,
                              env=env, **kwargs)

    def close(self):
        if self._dpy:
            _x11.XCloseDisplay(self._dpy)
            self._dpy = None

    # ---- reading ----

    def _atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _x11.XInternAtom(self._dpy, name.encode(), 0)
        return self._atoms[name]

    def _property(self, wid, name):
        actual_type, actual_format = Atom(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = _x11.XGetWindowProperty(self._dpy, wid, self._atom(name), 0, 4096, 0, 0,
                                         ctypes.byref(actual_type), ctypes.byref(actual_format),
                                         ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data:
            return None
        try:
            if actual_format.value != 8:
                return None
            return ctypes.string_at(data, count.value)
        finally:
            _x11.XFree(data)

    def title(self, wid):
        raw = self._property(wid, '_NET_WM_NAME')
        if raw is None:
            raw = self._property(wid, 'WM_NAME')
        return None if raw is None else raw.decode('utf-8', 'replace')

    def windows(self):
        """The viewable top-level windows, back to front."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self._dpy, self._root, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        found = []
        for wid in ids:
            attributes = _XWindowAttributes()
            if not _x11.XGetWindowAttributes(self._dpy, wid, ctypes.byref(attributes)):
                continue
            if attributes.map_state != _IS_VIEWABLE:
                continue
            found.append(WindowInfo(wid, self.title(wid) or '', attributes.x, attributes.y,
                                    attributes.width, attributes.height,
                                    bool(attributes.override_redirect)))
        return found

    def find(self, predicate):
        """The front-most viewable window for which predicate(window) holds."""
        for window in reversed(self.windows()):
            if predicate(window):
                return window
        return None

    def grab(self, wid, x, y, width, height):
        """An Image of part of a window, or None when it cannot be read."""
        image = _x11.XGetImage(self._dpy, wid, x, y, width, height, _ALL_PLANES, _ZPIXMAP)
        _x11.XSync(self._dpy, 0)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError('unexpected %d bits per pixel' % img.bits_per_pixel)
            stride = img.bytes_per_line
            data = ctypes.string_at(img.data, stride * img.height)
            rgb = bytearray(width * height * 3)
            for row in range(height):
                line = data[row * stride:row * stride + width * 4]
                out = row * width * 3
                rgb[out:out + width * 3:3] = line[2::4]
                rgb[out + 1:out + width * 3:3] = line[1::4]
                rgb[out + 2:out + width * 3:3] = line[0::4]
            return Image(width, height, rgb)
        finally:
            _DestroyImage(image.contents.destroy_image)(image)

    def pixel(self, wid, x, y):
        image = self.grab(wid, x, y, 1, 1)
        return None if image is None else image.pixel(0, 0)

    def screenshot(self, window, path):
        image = self.grab(window.id, 0, 0, window.width, window.height)
        if image is None:
            raise RuntimeError('cannot read %r' % window)
        image.save_png(path)
        return image

    def ask_to_close(self, wid):
        """What a window manager's close box does: a WM_DELETE_WINDOW message."""
        # XClientMessageEvent in native layout: type, serial, send_event,
        # display, window, message_type, format, then five longs of data.
        event = struct.pack('@iLiPLLi5l', 33, 0, 1, 0, wid, self._atom('WM_PROTOCOLS'), 32,
                            self._atom('WM_DELETE_WINDOW'), 0, 0, 0, 0)
        buffer = ctypes.create_string_buffer(event, 192)
        _x11.XSendEvent(self._dpy, wid, 0, 0, buffer)
        _x11.XFlush(self._dpy)

    # ---- input, through xdotool ----

    def xdotool(self, *args):
        done = self.run_tool(['xdotool'] + [str(a) for a in args],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            raise RuntimeError('xdotool %s: %s' % (' '.join(str(a) for a in args),
                                                   done.stderr.decode(errors='replace').strip()))

    def move(self, window, x, y):
        self.xdotool('mousemove', '--window', window.id, x, y)

    def press(self, window, x, y):
        """Moves the pointer to client pixel (x, y) of the window and presses
        the left button."""
        self.xdotool('mousemove', '--window', window.id, x, y, 'mousedown', '1')

    def release(self):
        """Releases the left button: where a click takes effect."""
        self.xdotool('mouseup', '1')

    def click(self, window, x, y):
        self.press(window, x, y)
        self.release()

    def type_text(self, text):
        self.xdotool('type', '--delay', '30', '--', text)

    def key(self, *names):
        self.xdotool('key', '--delay', '30', *names)
