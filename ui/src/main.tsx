import { render } from 'preact';
import { WizardShell } from './components/WizardShell';
import './styles.css';

render(<WizardShell />, document.getElementById('root')!);
