// The dialog plug-in's namespace on the global API object, when there is one.
(function () {
  "use strict";
  const api = window.__DESKTOP__;
  if (!api) return;
  const invoke = api.core.invoke;
  Object.defineProperty(api, "dialog", {
    value: Object.freeze({
      message: function (message, options) { return invoke("plugin:dialog|message", { message: message, options: options }); },
      ask: function (message, options) { return invoke("plugin:dialog|message", { message: message, options: options, kind: "ask" }); },
      confirm: function (message, options) { return invoke("plugin:dialog|message", { message: message, options: options, kind: "confirm" }); },
      open: function (options) { return invoke("plugin:dialog|open", { options: options }); },
      save: function (options) { return invoke("plugin:dialog|save", { options: options }); },
    }),
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
