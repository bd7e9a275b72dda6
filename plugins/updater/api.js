// The update plug-in's namespace on the global API object, when there is one.
(function () {
  "use strict";
  const api = window.__DESKTOP__;
  if (!api) return;
  const invoke = api.core.invoke;
  Object.defineProperty(api, "updater", {
    value: Object.freeze({
      check: function (options) { return invoke("plugin:updater|check", options || {}); },
      download: function (rid) { return invoke("plugin:updater|download", { rid: rid }); },
      install: function (rid) { return invoke("plugin:updater|install", { rid: rid }); },
      downloadAndInstall: function (rid) { return invoke("plugin:updater|download_and_install", { rid: rid }); },
    }),
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
