// The framework's global API object, given to the main frame of every web view at document start.
// Calls travel as window messages to the page bridge, which lives in a script world of its own
// (page code cannot reach it) and answers with a message of the same kind.
(function () {
  "use strict";
  if (window.__DESKTOP__) return;

  const MARK = "kelvo-bridge";
  const self = window;
  // Taken now, before page code could replace them.
  const post = window.postMessage.bind(window);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const pending = new Map();
  const handlers = new Map();  // listener id -> function
  let nextId = 1;

  function settle(reply) {
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.payload);
    else call.reject(reply.payload);
  }

  function deliver(event) {
    const handler = handlers.get(event.id);
    if (handler) handler({ event: event.event, id: event.id, payload: event.payload });
  }

  self.addEventListener("message", function (message) {
    const data = message.data;
    if (message.source !== self || data === null || typeof data !== "object" || typeof data.text !== "string") return;
    if (data[MARK] !== "reply" && data[MARK] !== "event") return;
    let value;
    try {
      value = parse(data.text);
    } catch (error) {
      return;
    }
    if (value === null || typeof value !== "object") return;
    if (data[MARK] === "reply") settle(value);
    else deliver(value);
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      let body;
      try {
        body = stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      const message = { body: body };
      message[MARK] = "call";
      post(message, "*");
    });
  }

  function command(group, name, argNames) {
    return function () {
      const args = {};
      for (let i = 0; i < (argNames || []).length; i++) args[argNames[i]] = arguments[i];
      return invoke("plugin:" + group + "|" + name, args);
    };
  }

  // "is_always_on_top" -> "isAlwaysOnTop"
  function camel(name) {
    return name.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }

  function listen(event, handler) {
    return invoke("plugin:event|listen", { event: event }).then(function (id) {
      handlers.set(id, handler);
      return function unlisten() {
        handlers.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: id });
      };
    });
  }

  const windowQueries = ["title", "inner_size", "outer_size", "inner_position", "outer_position", "scale_factor",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
    "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "theme", "current_monitor",
    "activity_name", "scene_identifier"];
  const windowApi = {
    primaryMonitor: command("window", "primary_monitor"),
    availableMonitors: command("window", "available_monitors"),
    monitorFromPoint: command("window", "monitor_from_point", ["x", "y"]),
    cursorPosition: command("window", "cursor_position"),
    getAll: command("window", "get_all_windows"),
    toggleMaximize: command("window", "internal_toggle_maximize", ["label"]),
  };
  windowQueries.forEach(function (name) { windowApi[camel(name)] = command("window", name, ["label"]); });

  const api = {
    app: {
      getName: command("app", "name"),
      getVersion: command("app", "version"),
      getIdentifier: command("app", "identifier"),
      getBundleType: command("app", "bundle_type"),
      getFrameworkVersion: command("app", "toolkit_version"),
      supportsMultipleWindows: command("app", "supports_multiple_windows"),
    },
    core: { invoke: invoke },
    dpi: {
      LogicalSize: function (width, height) { this.width = width; this.height = height; },
      PhysicalSize: function (width, height) { this.width = width; this.height = height; },
      LogicalPosition: function (x, y) { this.x = x; this.y = y; },
      PhysicalPosition: function (x, y) { this.x = x; this.y = y; },
    },
    event: {
      listen: listen,
      emit: command("event", "emit", ["event", "payload"]),
      emitTo: command("event", "emit_to", ["target", "event", "payload"]),
    },
    image: { fromBytes: command("image", "from_bytes", ["bytes"]), fromPath: command("image", "from_path", ["path"]) },
    menu: { create: command("menu", "new") },
    mocks: {},
    path: {
      basename: command("path", "basename", ["path", "ext"]),
      dirname: command("path", "dirname", ["path"]),
      extname: command("path", "extname", ["path"]),
      isAbsolute: command("path", "is_absolute", ["path"]),
      join: function () { return invoke("plugin:path|join", { paths: Array.prototype.slice.call(arguments) }); },
      normalize: command("path", "normalize", ["path"]),
      resolve: function () { return invoke("plugin:path|resolve", { paths: Array.prototype.slice.call(arguments) }); },
      resolveDirectory: command("path", "resolve_directory", ["directory", "path"]),
    },
    tray: { create: command("tray", "new") },
    webview: {
      getAll: command("webview", "get_all_webviews"),
      position: command("webview", "webview_position", ["label"]),
      size: command("webview", "webview_size", ["label"]),
      toggleDevtools: command("webview", "internal_toggle_devtools", ["label"]),
    },
    webviewWindow: { getAll: command("window", "get_all_windows") },
    window: windowApi,
  };

  Object.defineProperty(window, "__DESKTOP__", { value: api, writable: false, configurable: false });
})();
