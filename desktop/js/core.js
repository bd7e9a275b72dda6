// The framework's global API object, given to the main frame of every web view at document start.
(function () {
  "use strict";
  if (window.__DESKTOP__) return;

  const pending = new Map();
  let nextId = 1;

  // Replies come back from the native side through this function only.
  function settle(id, ok, payload) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload);
    else call.reject(payload);
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desktop;
      if (!channel) {
        reject("the native bridge is not available");
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      channel.postMessage(JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args }));
    });
  }

  function plugin(group, name) {
    return function (args) {
      return invoke("plugin:" + group + "|" + name, args);
    };
  }

  const api = {
    app: {
      getName: plugin("app", "name"),
      getVersion: plugin("app", "version"),
      getIdentifier: plugin("app", "identifier"),
      getFrameworkVersion: plugin("app", "framework_version"),
      getBundleType: plugin("app", "bundle_type"),
    },
    core: { invoke: invoke },
    dpi: {
      LogicalSize: function (width, height) { this.width = width; this.height = height; },
      PhysicalSize: function (width, height) { this.width = width; this.height = height; },
    },
    event: {
      emit: function (event, payload) { return invoke("plugin:event|emit", { event: event, payload: payload }); },
      emitTo: function (target, event, payload) {
        return invoke("plugin:event|emit_to", { target: target, event: event, payload: payload });
      },
      listen: function (event) { return invoke("plugin:event|listen", { event: event }); },
      unlisten: function (event, id) { return invoke("plugin:event|unlisten", { event: event, eventId: id }); },
    },
    image: { fromBytes: plugin("image", "from_bytes"), fromPath: plugin("image", "from_path") },
    menu: { create: plugin("menu", "new") },
    mocks: {},
    path: {
      basename: function (path, ext) { return invoke("plugin:path|basename", { path: path, ext: ext }); },
      dirname: function (path) { return invoke("plugin:path|dirname", { path: path }); },
      extname: function (path) { return invoke("plugin:path|extname", { path: path }); },
      isAbsolute: function (path) { return invoke("plugin:path|is_absolute", { path: path }); },
      join: function () { return invoke("plugin:path|join", { paths: Array.prototype.slice.call(arguments) }); },
      normalize: function (path) { return invoke("plugin:path|normalize", { path: path }); },
      resolve: function () { return invoke("plugin:path|resolve", { paths: Array.prototype.slice.call(arguments) }); },
    },
    tray: { create: plugin("tray", "new") },
    webview: { getAll: plugin("webview", "get_all_webviews") },
    webviewWindow: { getAll: plugin("window", "get_all_windows") },
    window: {
      title: plugin("window", "title"),
      innerSize: plugin("window", "inner_size"),
      outerSize: plugin("window", "outer_size"),
      scaleFactor: plugin("window", "scale_factor"),
      primaryMonitor: plugin("window", "primary_monitor"),
    },
  };

  Object.defineProperty(window, "__DESKTOP_SETTLE__", { value: settle, writable: false, configurable: false });
  Object.defineProperty(window, "__DESKTOP__", { value: api, writable: false, configurable: false });
})();
