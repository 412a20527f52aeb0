import { Camera, Minimize2, Settings as Gear } from 'lucide-preact';
import catUrl from './assets/ZEFUCat.png';
import { invokeCommand } from './invoke';

export function RunningPanel(props: {
  hotkey: string;
  lastSaved: string;
  onCapture: () => void;
  onOpenSettings: () => void;
}) {
  return (
    <div class="panel running-panel">
      <img class="running-logo" src={catUrl} alt="ZEFU" />
      <h1 class="running-title">ZEFU截图运行中</h1>
      <p class="running-text">
        {'按 '}
        <kbd class="key-cap">{props.hotkey}</kbd>
        {' 或点击下方按钮进行截图'}
      </p>
      {props.lastSaved !== '' && <p class="last-saved">{'上次保存: ' + props.lastSaved}</p>}
      <div class="running-buttons">
        <button type="button" class="btn btn-primary" onClick={props.onCapture}>
          <Camera size={18} />
          立即截图
        </button>
        <button type="button" class="btn btn-primary" onClick={() => void invokeCommand('hide_window')}>
          <Minimize2 size={18} />
          最小化到托盘
        </button>
        <button type="button" class="btn btn-outline" onClick={props.onOpenSettings}>
          <Gear size={18} />
          打开设置
        </button>
        <button type="button" class="btn btn-exit" onClick={() => void invokeCommand('quit_app')}>
          退出程序
        </button>
      </div>
    </div>
  );
}
