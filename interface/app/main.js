// The application script: one folder per subsystem; this file only starts them in order.
document.documentElement.dataset.appScript = 'started';
